/*
 * Reads descriptor 0 directly, past stdio's buffer, retrying when a signal interrupts; fewer than
 * `count` bytes may come back.
 */
#include "platform/standard_input.h"

#include <unistd.h>

#include <cerrno>

namespace i2c::platform {

void set_standard_input_binary() {}

long long read_standard_input(void* to, std::size_t count) {
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, to, count);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace i2c::platform
