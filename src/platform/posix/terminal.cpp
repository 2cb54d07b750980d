#include <signal.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace i2c::platform {

bool is_terminal(std::FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

void keep_running_when_console_closes() {
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace i2c::platform
