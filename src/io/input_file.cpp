#include "io/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "io/file_error.h"
#include "io/inputs_read.h"
#include "io/standard_input.h"
#include "platform/positional_read.h"

namespace i2c::io {

std::string cut_short_text(std::uint64_t size) {
  return "the file ends here, short of the " + std::to_string(size) +
         " bytes it had when it was opened (cut short while it was read?)";
}

InputFile::InputFile(const std::filesystem::path& file, std::string_view kind, SizeKnown known)
    : name_(file.string()) {
  if (is_standard_input(file)) {
    name_ = kStandardInputText;
    standard_input_ = &StandardInput::get();
    return;
  }
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) {
    throw FileError(name_, "", "is a folder, not " + std::string(kind));
  }
  stream_ = std::fopen(name_.c_str(), "rb");
  if (stream_ == nullptr) {
    throw FileError(name_, "", std::string("cannot open: ") + std::strerror(errno));
  }
  note_input(stream_, name_);
  const auto size = std::filesystem::file_size(file, error);
  if (error && known == SizeKnown::Optional) return;
  if (error) {
    std::fclose(stream_);
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(file, ignored)) {
      throw FileError(name_, "",
                      "is not a regular file (a pipe or a device): this format is read from a "
                      "regular file only; save it to one first");
    }
    throw FileError(name_, "", "cannot tell its size: " + error.message());
  }
  size_ = size;
  positioned_ = std::filesystem::is_regular_file(file, error);
}

InputFile::~InputFile() {
  if (stream_ != nullptr) std::fclose(stream_);
}

std::size_t InputFile::read(void* to, std::size_t count) {
  if (standard_input_ != nullptr) {
    const std::size_t got = standard_input_->read(to, count);
    offset_ += got;
    return got;
  }
  const std::size_t got = std::fread(to, 1, count, stream_);
  offset_ += got;
  if (got != count && std::ferror(stream_) != 0) {
    throw FileError(name_, at_byte(offset_), std::string("read failed: ") + std::strerror(errno));
  }
  // A file another program cuts short while it is read ends early: said, not taken for its end.
  // Every byte before that place has been given first.
  if (got == 0 && count != 0 && positioned_ && offset_ < size_) {
    throw FileError(name_, at_byte(offset_), cut_short_text(size_));
  }
  return got;
}

std::size_t InputFile::read_at(std::uint64_t offset, void* to, std::size_t count) const {
  if (offset >= size_) return 0;
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
  errno = 0;  // a read that finds the end of the file sets none
  if (!platform::read_at(stream_, offset, static_cast<unsigned char*>(to), n)) {
    if (errno != 0) {
      throw FileError(name_, at_byte(offset), std::string("read failed: ") + std::strerror(errno));
    }
    throw FileError(name_, at_byte(offset), cut_short_text(size_));
  }
  return n;
}

}  // namespace i2c::io
