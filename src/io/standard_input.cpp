#include "io/standard_input.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "io/file_error.h"
#include "io/inputs_read.h"
#include "platform/standard_input.h"

namespace i2c::io {

StandardInput::StandardInput() {
  platform::set_standard_input_binary();
  note_input(stdin, kStandardInputText);
}

StandardInput& StandardInput::get() {
  static StandardInput input;
  return input;
}

std::string_view StandardInput::head(std::size_t count) {
  while (held_.size() < count && !ended_) {
    char bytes[4096];
    const long long got =
        platform::read_standard_input(bytes, std::min(sizeof bytes, count - held_.size()));
    if (got < 0) {
      throw FileError(std::string(kStandardInputText), at_byte(offset_),
                      std::string("read failed: ") + std::strerror(errno));
    }
    if (got == 0) ended_ = true;
    held_.append(bytes, static_cast<std::size_t>(got));
    offset_ += static_cast<std::uint64_t>(got);
  }
  return std::string_view(held_).substr(held_from_, count);
}

std::size_t StandardInput::read(void* to, std::size_t count) {
  if (held_from_ < held_.size()) {
    const std::size_t n = std::min(count, held_.size() - held_from_);
    std::memcpy(to, held_.data() + held_from_, n);
    held_from_ += n;
    return n;
  }
  if (ended_ || count == 0) return 0;
  const long long got = platform::read_standard_input(to, count);
  if (got < 0) {
    throw FileError(std::string(kStandardInputText), at_byte(offset_),
                    std::string("read failed: ") + std::strerror(errno));
  }
  if (got == 0) ended_ = true;
  offset_ += static_cast<std::uint64_t>(got);
  return static_cast<std::size_t>(got);
}

}  // namespace i2c::io
