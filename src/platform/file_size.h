// File positions beyond 2 GiB, which `long` cannot hold on every platform.
#pragma once

#include <cstdint>
#include <cstdio>

namespace i2c::platform {

// The stream's length in bytes with the position set back to the start, or -1 when unknown.
std::int64_t stream_length(std::FILE* stream);

// Sets the stream's position to `offset` bytes from the start.
bool set_stream_position(std::FILE* stream, std::int64_t offset);

}  // namespace i2c::platform
