// Reads at a given place in an open file, through the file the stream has open rather than its
// name: a file renamed over or deleted since is not read in its place. The read takes no part in
// a position shared with other readers, so several threads may read one stream at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace i2c::platform {

// Reads `bytes` bytes from `offset` bytes after the start of the file open under `stream`; false
// unless every one was read. The stream's own buffer is not read, so what was written to it must
// have been flushed. On Windows the file's position moves to the end of what was read: a read
// that goes on from the position, after this one, must seek first.
bool read_at(std::FILE* stream, std::uint64_t offset, unsigned char* buffer, std::size_t bytes);

}  // namespace i2c::platform
