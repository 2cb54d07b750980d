// Reads at a given place in an open file, through the file the stream has open rather than its
// name: a file renamed over or deleted since is not read in its place. The read takes no part in
// a position shared with other readers, so several threads may read one stream at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace i2c::platform {

// What a read at a place brought: `bytes` bytes, then the end of the file, or a failure when
// `error` (an errno value) is not 0.
struct PlacedRead {
  std::size_t bytes = 0;
  int error = 0;
  unsigned long system_error = 0;  // the system's own code (GetLastError on Windows), else 0
};

// Why a read failed, in the system's words.
std::string read_error_text(const PlacedRead& read);

// Reads up to `bytes` bytes from `offset` bytes after the start of the file open under `stream`,
// fewer only at the end of the file or when a read fails. The stream's own buffer is not read,
// so what was written to it must have been flushed. On Windows the file's position moves to the
// end of what was read: a read that goes on from the position, after this one, must seek first.
PlacedRead read_some_at(std::FILE* stream, std::uint64_t offset, unsigned char* buffer,
                        std::size_t bytes);

// As read_some_at; false unless every byte was read.
inline bool read_at(std::FILE* stream, std::uint64_t offset, unsigned char* buffer,
                    std::size_t bytes) {
  const PlacedRead r = read_some_at(stream, offset, buffer, bytes);
  return r.error == 0 && r.bytes == bytes;
}

}  // namespace i2c::platform
