#include "capture/text_input.h"

#include <cstring>

#include "io/file_error.h"

namespace i2c::capture {

TextInput::TextInput(const std::filesystem::path& file, const ReadProgress& progress)
    : file_(file), progress_(progress), buffer_(new char[kBufferBytes]) {}

bool TextInput::refill(std::size_t& keep) {
  if (ended_) return false;
  const std::size_t kept = end_ - keep;
  if (kept == kBufferBytes) {
    throw io::FileError(
        name(), io::at_line(line_),
        "a word or line longer than " + std::to_string(kBufferBytes >> 20) + " MiB");
  }
  std::memmove(buffer_.get(), buffer_.get() + keep, kept);
  pos_ -= keep;
  keep = 0;
  end_ = kept;
  const std::size_t got = file_.read(buffer_.get() + end_, kBufferBytes - end_);
  end_ += got;
  if (got == 0) ended_ = true;
  if (progress_) progress_(file_.offset(), file_.size());
  return got != 0;
}

bool TextInput::next_line(std::string_view& text) {
  std::size_t start = pos_;
  for (;;) {
    const void* found =
        pos_ < end_ ? std::memchr(buffer_.get() + pos_, '\n', end_ - pos_) : nullptr;
    if (found != nullptr) {
      pos_ = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.get());
      break;
    }
    pos_ = end_;
    if (!refill(start)) {
      if (start == end_) return false;
      break;
    }
  }
  std::size_t stop = pos_;
  if (pos_ < end_) ++pos_;  // past the LF
  if (stop > start && buffer_[stop - 1] == '\r') --stop;
  item_line_ = line_++;
  text = std::string_view(buffer_.get() + start, stop - start);
  return true;
}

}  // namespace i2c::capture
