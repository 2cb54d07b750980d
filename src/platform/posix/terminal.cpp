/*
 * Tests the descriptor under the stream, so redirected output is no terminal.
 */
#include <unistd.h>

#include "platform/terminal.h"

namespace i2c::platform {

bool is_terminal(std::FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

}  // namespace i2c::platform
