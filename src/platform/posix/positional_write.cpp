/*
 * Writes blocks at given offsets of a file that is already open as a stream. can_write_at tells
 * whether that works and where the stream stands; write_at then leaves the file position where it
 * was, so move_to is needed before ordinary stream writes go on behind the blocks.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/positional_write.h"

namespace i2c::platform {

bool can_write_at(std::FILE* stream, std::uint64_t& position) {
  // Buffered bytes must reach the file first: with 100 bytes written and 20 still buffered, the
  // position is 120, not 100.
  if (std::fflush(stream) != 0) return false;
  const int descriptor = fileno(stream);
  if (descriptor < 0) return false;
  const int flags = fcntl(descriptor, F_GETFL);
  // Writes at a place on a file opened for appending land at its end all the same.
  if (flags < 0 || (flags & O_APPEND) != 0 || (flags & O_ACCMODE) == O_RDONLY) return false;
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISCHR(status.st_mode))) {
    return false;
  }
  // A terminal is a device without places: it cannot seek.
  const off_t at = lseek(descriptor, 0, SEEK_CUR);
  if (at < 0) return false;
  position = static_cast<std::uint64_t>(at);
  return true;
}

bool write_at(std::FILE* stream, std::uint64_t offset, const void* bytes, std::size_t count) {
  const int descriptor = fileno(stream);
  if (descriptor < 0) return false;
  const auto* from = static_cast<const unsigned char*>(bytes);
  // A short write goes on behind what was put: 4 of 10 bytes leave 6 for offset + 4. On false,
  // some bytes may already be in the file.
  while (count != 0) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    const ssize_t put = pwrite(descriptor, from, count, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    from += put;
    count -= static_cast<std::size_t>(put);
    offset += static_cast<std::uint64_t>(put);
  }
  return true;
}

bool move_to(std::FILE* stream, std::uint64_t offset) {
  return offset <= static_cast<std::uint64_t>(INT64_MAX) &&
         fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace i2c::platform
