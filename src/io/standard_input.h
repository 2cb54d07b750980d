// The process's standard input as one object, since there is one: its first bytes may be looked
// at to tell its format, and are then read again, in order, by the reader of the format.
#pragma once

#include <cstddef>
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

class StandardInput {
 public:
  static StandardInput& get();

  // The first `count` bytes (fewer when the input is shorter), kept to be read again.
  std::string_view head(std::size_t count);
  // Reads up to `count` bytes, as they arrive: fewer than asked whenever a pipe holds fewer, none
  // only at the end. Throws an io::FileError on a failed read.
  std::size_t read(void* to, std::size_t count);

 private:
  StandardInput();

  std::string held_;  // looked at and not read yet
  std::size_t held_from_ = 0;
  bool ended_ = false;
  std::uint64_t offset_ = 0;  // bytes taken from the stream
};

}  // namespace i2c::io
