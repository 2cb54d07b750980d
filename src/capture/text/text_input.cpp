/*
 * Slides one fixed buffer along the file: a refill moves the unfinished word or line to the front
 * and reads more behind it, while a seek empties the buffer at another offset. Through both, base_
 * + pos_ stays the position's file offset.
 */
#include "capture/text/text_input.h"

#include <algorithm>
#include <cstring>

#include "io/file_error.h"

namespace i2c::capture {

TextInput::TextInput(io::InputFile& file, const ReadProgress& progress)
    : file_(file),
      progress_(progress),
      buffer_(new char[kLeadBytes + kBufferBytes + kStopBytes]),
      text_(buffer_.get() + kLeadBytes) {
  std::memset(buffer_.get(), 0, kLeadBytes + kStopBytes);
}

bool TextInput::refill(std::size_t& keep) {
  if (ended_) return false;
  const std::size_t kept = end_ - keep;
  // With no room left, the read below would ask for 0 bytes and its 0 would pass for the end of
  // the file.
  if (kept == kBufferBytes) {
    throw io::FileError(
        name(), io::at_line(line_),
        "a word or line longer than " + std::to_string(kBufferBytes >> 20) + " MiB");
  }
  std::memmove(text_, text_ + keep, kept);
  pos_ -= keep;
  base_ += keep;
  keep = 0;
  end_ = kept;
  std::size_t got;
  if (positional_) {
    got = file_.read_at(base_ + end_, text_ + end_, std::min(ask_, kBufferBytes - end_));
    // After a seek the reads ask for 64 KiB, 128 KiB and so on, up to 4 MiB.
    ask_ = std::min(2 * ask_, kBufferBytes);
  } else {
    got = file_.read(text_ + end_, kBufferBytes - end_);
  }
  end_ += got;
  std::memset(text_ + end_, 0, kStopBytes);
  if (!mark_checked_ && base_ == 0 && pos_ == 0 && end_ >= kUtf8Mark.size()) {
    mark_checked_ = true;
    if (std::string_view(text_, kUtf8Mark.size()) == kUtf8Mark) pos_ = kUtf8Mark.size();
  }
  if (got == 0) ended_ = true;
  report(positional_ ? base_ + end_ : file_.offset());
  return got != 0;
}

void TextInput::seek(std::uint64_t offset, std::uint64_t line) {
  positional_ = true;
  ask_ = std::size_t{64} << 10;
  base_ = offset;
  pos_ = 0;
  end_ = 0;
  ended_ = false;
  // The zero at text_[0], where end_ now is, makes the next word scan refill at once instead of
  // taking old bytes.
  std::memset(text_, 0, kStopBytes);
  line_ = line;  // the line of the item read last stays
}

}  // namespace i2c::capture
