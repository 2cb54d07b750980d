// Console facts the output paths and the key wait depend on.
#pragma once

#include <cstdio>

namespace i2c::platform {

// True when the stream is a terminal a person watches, rather than a file or a pipe.
bool is_terminal(std::FILE* stream);

// Makes a console that went away (a closed pipe) fail writes instead of ending the process.
void keep_running_when_console_closes();

}  // namespace i2c::platform
