#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/positional_read.h"

namespace i2c::platform {

bool read_at(std::FILE* stream, std::uint64_t offset, unsigned char* buffer, std::size_t bytes) {
  static_assert(sizeof(off_t) == 8, "build with 64-bit file offsets");
  const int descriptor = fileno(stream);
  if (descriptor < 0) return false;
  while (bytes != 0) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    // A read may bring fewer bytes than asked for (a signal, some file systems): the rest follows.
    const ssize_t got = pread(descriptor, buffer, bytes, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // an error, or the end of the file
    const auto n = static_cast<std::size_t>(got);
    buffer += n;
    bytes -= n;
    offset += n;
  }
  return true;
}

}  // namespace i2c::platform
