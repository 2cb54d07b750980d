// Console facts the output paths depend on.
#pragma once

#include <cstdio>

namespace i2c::platform {

// True when the stream is a terminal a person watches, rather than a file or a pipe.
bool is_terminal(std::FILE* stream);

}  // namespace i2c::platform
