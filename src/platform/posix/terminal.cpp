#include <unistd.h>

#include "platform/terminal.h"

namespace i2c::platform {

bool is_terminal(std::FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

// A terminal takes the bytes as they are, and the locale tells it how to show them.
Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

}  // namespace i2c::platform
