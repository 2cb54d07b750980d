// A scratch file beside an output, for more than memory should hold: written once, read back
// once, and removed when it is destroyed or the process is interrupted.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>

#include "io/file_beside.h"

namespace i2c::io {

class TemporaryFile {
 public:
  // Throws an io::FileError naming `beside` when the file cannot be created.
  explicit TemporaryFile(const std::filesystem::path& beside);

  void write(std::string_view bytes);
  // Hands everything written, in order, to `sink` in pieces; may be called again for another
  // pass, and no write may follow the first.
  void read_back(const std::function<void(std::string_view)>& sink);

 private:
  [[noreturn]] void fail(const char* what);

  std::filesystem::path beside_;
  FileBeside file_;
  bool reading_ = false;
};

}  // namespace i2c::io
