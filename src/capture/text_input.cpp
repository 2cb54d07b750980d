#include "capture/text_input.h"

#include <algorithm>
#include <cstring>

#include "tool/tool_error.h"

namespace i2c::capture {

TextInput::TextInput(const std::filesystem::path& file, const ReadProgress& progress)
    : file_(file), progress_(progress), buffer_(new char[kBufferBytes + kStopBytes]) {
  std::memset(buffer_.get(), 0, kStopBytes);
}

std::size_t TextInput::line_end_from(const char* text, std::size_t at, std::size_t end) {
#if defined(__SSE2__)
  // Lines of a few cells each: a vector compare beats a call per line. A load may pass `end` by
  // up to 15 bytes, into the stop bytes, which hold no LF.
  const __m128i lf = _mm_set1_epi8('\n');
  for (; at < end; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    if (found != 0) return std::min(end, at + static_cast<unsigned>(__builtin_ctz(found)));
  }
  return end;
#else
  const void* found = at < end ? std::memchr(text + at, '\n', end - at) : nullptr;
  return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text) : end;
#endif
}

bool TextInput::refill(std::size_t& keep) {
  if (ended_) return false;
  const std::size_t kept = end_ - keep;
  if (kept == kBufferBytes) {
    throw tool::bad_input(
        name(), tool::at_line(line_),
        "a word or line longer than " + std::to_string(kBufferBytes >> 20) + " MiB");
  }
  std::memmove(buffer_.get(), buffer_.get() + keep, kept);
  pos_ -= keep;
  keep = 0;
  end_ = kept;
  const std::size_t got = file_.read(buffer_.get() + end_, kBufferBytes - end_);
  end_ += got;
  std::memset(buffer_.get() + end_, 0, kStopBytes);
  if (got == 0) ended_ = true;
  if (progress_) progress_(file_.offset(), file_.size());
  return got != 0;
}

bool TextInput::next_line(std::string_view& text) {
  std::size_t start = pos_;
  for (;;) {
    pos_ = line_end_from(buffer_.get(), pos_, end_);
    if (pos_ < end_) break;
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
