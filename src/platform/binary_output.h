// Standard output carrying bytes as they are: on Windows a text-mode stream would turn every line
// feed into CR LF, and CSV's CR LF into CR CR LF.
#pragma once

#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace i2c::platform {

inline void set_binary_mode(std::FILE* stream) {
#if defined(_WIN32)
  _setmode(_fileno(stream), _O_BINARY);
#else
  (void)stream;
#endif
}

}  // namespace i2c::platform
