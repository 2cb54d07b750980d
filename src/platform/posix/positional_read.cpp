#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/positional_read.h"

namespace i2c::platform {

PlacedRead read_some_at(std::FILE* stream, std::uint64_t offset, unsigned char* buffer,
                        std::size_t bytes) {
  static_assert(sizeof(off_t) == 8, "build with 64-bit file offsets");
  PlacedRead r;
  const int descriptor = fileno(stream);
  if (descriptor < 0) {
    r.error = EBADF;
    return r;
  }
  while (r.bytes != bytes) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
      r.error = EOVERFLOW;
      return r;
    }
    // A read may bring fewer bytes than asked for (a signal, some file systems): the rest follows.
    const ssize_t got =
        pread(descriptor, buffer + r.bytes, bytes - r.bytes, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) r.error = errno;
    if (got <= 0) return r;  // an error, or the end of the file
    r.bytes += static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return r;
}

std::string read_error_text(const PlacedRead& read) {
  return std::strerror(read.error);
}

}  // namespace i2c::platform
