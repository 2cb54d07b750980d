// Writes at a given place in an open file, from several threads at once: each write takes no
// part in a position shared with the others, so pieces of one output made apart can each be
// written where they belong as soon as that place is known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace i2c::platform {

// True, with the stream's position in `position`, when the file open under `stream` (flushed
// first) takes writes at any place: a regular file, or a device that has places (the null
// device), open for writing and not for appending. A pipe, a terminal or a socket take their
// bytes only in order.
bool can_write_at(std::FILE* stream, std::uint64_t& position);

// Writes all `bytes` bytes from `offset` bytes after the start of the file open under `stream`,
// bypassing the stream's buffer; false when they could not all be written. The stream's position
// is not kept (on Windows it moves past the bytes written): move_to sets it afterwards.
bool write_at(std::FILE* stream, std::uint64_t offset, const void* bytes, std::size_t count);

// Sets the stream's position to `offset` bytes from the file's start; false on failure.
bool move_to(std::FILE* stream, std::uint64_t offset);

}  // namespace i2c::platform
