#include "io/input_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "io/file_error.h"
#include "io/standard_input.h"

namespace i2c::io {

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
  return got;
}

}  // namespace i2c::io
