// Standard input read as bytes arrive: a read returns what a pipe holds instead of waiting for a
// whole buffer, so a live capture is decoded as it comes.
#pragma once

#include <cstddef>

namespace i2c::platform {

// Puts standard input in binary mode (Windows would turn CR LF into LF and stop at ^Z).
void set_standard_input_binary();
// Reads up to `count` bytes, at least one unless at the end; returns the count, or -1 on an
// error (errno tells which).
long long read_standard_input(void* to, std::size_t count);

}  // namespace i2c::platform
