#include <cstdio>

#include "platform/file_size.h"

namespace i2c::platform {

// `long` is 32 bits here, so the 64-bit seek and tell are used.
std::int64_t stream_length(std::FILE* stream) {
  if (_fseeki64(stream, 0, SEEK_END) != 0) return -1;
  const __int64 length = _ftelli64(stream);
  if (length < 0 || _fseeki64(stream, 0, SEEK_SET) != 0) return -1;
  return static_cast<std::int64_t>(length);
}

bool set_stream_position(std::FILE* stream, std::int64_t offset) {
  return _fseeki64(stream, offset, SEEK_SET) == 0;
}

}  // namespace i2c::platform
