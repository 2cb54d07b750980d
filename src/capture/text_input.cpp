/*
 * Fills the buffer that text is taken from: refill moves the bytes still needed to the front and
 * reads more behind them, so views into the buffer do not survive it.
 */
#include "capture/text_input.h"

#include <algorithm>
#include <cstring>

#include "io/file_error.h"

namespace i2c::capture {

TextInput::TextInput(const std::filesystem::path& file, const ReadProgress& progress)
    : file_(file),
      progress_(progress),
      buffer_(new char[kLeadBytes + kBufferBytes + kStopBytes]),
      text_(buffer_.get() + kLeadBytes) {
  std::memset(buffer_.get(), 0, kLeadBytes + kStopBytes);
}

bool TextInput::refill(std::size_t& keep) {
  if (ended_) return false;
  const std::size_t kept = end_ - keep;
  // With a full buffer the read would ask for 0 bytes, and getting none would pass for the end of
  // the file.
  if (kept == kBufferBytes) {
    throw io::FileError(
        name(), io::at_line(line_),
        "a word or line longer than " + std::to_string(kBufferBytes >> 20) + " MiB");
  }
  std::memmove(text_, text_ + keep, kept);
  pos_ -= keep;
  keep = 0;
  end_ = kept;
  const std::size_t got = file_.read(text_ + end_, kBufferBytes - end_);
  end_ += got;
  std::memset(text_ + end_, 0, kStopBytes);
  if (got == 0) ended_ = true;
  if (progress_) progress_(file_.offset(), file_.size());
  return got != 0;
}

}  // namespace i2c::capture
