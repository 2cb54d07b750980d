// A stream (a pipe, a FIFO, a device, the process's standard input) read as its bytes arrive. Its
// first bytes may be looked at to tell its format, and are then read again, in order, by the
// reader of the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace i2c::io {

// The input name that means standard input, and the name errors give it.
inline constexpr std::string_view kStandardInputName = "-";
inline constexpr std::string_view kStandardInputText = "standard input";

inline bool is_standard_input(const std::filesystem::path& input) {
  return input.native().size() == 1 && input.native()[0] == '-';
}

class ArrivingStream {
 public:
  // `stream` stays its owner's; `name` is what errors call it.
  ArrivingStream(std::FILE* stream, std::string name);

  // The first `count` bytes (fewer when the input is shorter), kept to be read again.
  std::string_view head(std::size_t count);
  // Reads up to `count` bytes, as they arrive: fewer than asked whenever a pipe holds fewer, none
  // only at the end. Throws an io::FileError on a failed read.
  std::size_t read(void* to, std::size_t count);
  // Starts again from the first byte; false once a read went past the bytes held.
  bool restart();

 private:
  std::size_t take(void* to, std::size_t count);

  std::FILE* stream_;
  std::string name_;
  std::string held_;  // the first bytes, looked at
  std::size_t held_from_ = 0;
  bool past_held_ = false;
  bool ended_ = false;
  std::uint64_t offset_ = 0;  // bytes taken from the stream
};

// The process's standard input, of which there is one.
class StandardInput {
 public:
  static ArrivingStream& get();
};

}  // namespace i2c::io
