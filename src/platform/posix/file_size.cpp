/*
 * Finds a stream's length by seeking to its end and back, with offsets of type off_t.
 */
#include <sys/types.h>

#include "platform/file_size.h"

namespace i2c::platform {

std::int64_t stream_length(std::FILE* stream) {
  static_assert(sizeof(off_t) == 8, "build with 64-bit file offsets");
  // A stream that cannot seek, such as a pipe, fails here and gives -1.
  if (fseeko(stream, 0, SEEK_END) != 0) return -1;
  const off_t length = ftello(stream);
  if (length < 0 || fseeko(stream, 0, SEEK_SET) != 0) return -1;
  return static_cast<std::int64_t>(length);
}

bool set_stream_position(std::FILE* stream, std::int64_t offset) {
  return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace i2c::platform
