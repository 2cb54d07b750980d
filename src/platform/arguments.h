// The command line as UTF-8 on every platform. On Windows the arguments `main` receives are in the
// ANSI code page, where a name such as データ.bin has become ???.bin; the wide command line holds
// what was typed.
#pragma once

#include <string>
#include <vector>

namespace i2c::platform {

// The program's arguments, its name first, each in UTF-8: on POSIX `argv` as it is (names are
// bytes there), on Windows the wide command line converted.
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace i2c::platform
