// Console facts the output paths depend on.
#pragma once

#include <cstdio>

namespace i2c::platform {

// True when the stream is a terminal a person watches, rather than a file or a pipe.
bool is_terminal(std::FILE* stream);

// The program writes its text as UTF-8 bytes everywhere: a pipe or a file gets them as they are.
// A Windows console shows bytes in its own code page, so while this lives a console among the
// standard output and error is set to show UTF-8, and set back as it goes (or on Ctrl+C or the
// console closing); elsewhere it does nothing.
class Utf8Console {
 public:
  Utf8Console();
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;
};

}  // namespace i2c::platform
