// A text file read in pieces of bounded size, as words separated by white space (VCD) or as
// lines (CSV), with the number of the line each came from for error messages.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "capture/text/sse2.h"

#include "capture/readers.h"
#include "io/input_file.h"

namespace i2c::capture {

// What some Windows programs put before UTF-8 text: passed over, in files and pipes alike.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

class TextInput {
 public:
  // A word or a line longer than this is refused rather than held whole.
  static constexpr std::size_t kBufferBytes = std::size_t{4} << 20;

  TextInput(io::InputFile& file, const ReadProgress& progress);

  const std::string& name() const { return file_.name(); }
  std::uint64_t size() const { return file_.size(); }
  // The line of the word or line returned last, counted from 1.
  std::uint64_t line() const { return item_line_; }
  // The file offset of the position, and its line.
  std::uint64_t offset() const { return base_ + pos_; }
  std::uint64_t position_line() const { return line_; }
  const io::InputFile& file() const { return file_; }

  // Goes on from `offset`, of the line `line`, of a positioned file (io::InputFile::positioned):
  // reading there with positional reads from then on, which other threads' reads of the file
  // leave alone.
  void seek(std::uint64_t offset, std::uint64_t line);
  // Sets the line of the item read last, where another thread read it.
  void mark_item(std::uint64_t line) { item_line_ = line; }
  // Skips white space up to the offset `limit`: true when it stands there, false at a word or
  // the end of the file.
  bool skip_space(std::uint64_t limit) {
    for (;;) {
      if (base_ + pos_ >= limit) return true;
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (pos_ == end_) {
        std::size_t nothing = pos_;
        if (!refill(nothing)) return false;
        continue;
      }
      if (c > ' ') return false;
      if (c == '\n') ++line_;
      ++pos_;
    }
  }
  // Tells the progress callback that the bytes before `offset` are done.
  void report(std::uint64_t offset) {
    if (offset <= reported_) return;  // the reader's own loop may have read ahead
    reported_ = offset;
    if (progress_) progress_(offset, file_.size());
  }

  // The next word, valid until the next call; empty at the end of the file.
  std::string_view next_word() {
    // Scanned through locals: the compiler keeps them in registers, as it cannot the members.
    const char* text = text_;
    std::size_t at = pos_;
    for (;;) {
      const auto c = static_cast<unsigned char>(text[at]);
      if (c > ' ') break;
      if (at == end_) {  // the stop after the bytes read
        pos_ = at;
        std::size_t nothing = at;
        if (!refill(nothing)) return {};
        at = pos_;
        continue;
      }
      if (c == '\n') ++line_;
      ++at;
    }
    item_line_ = line_;
    std::size_t start = at;
    for (;;) {
      at = space_from(text, at);
      pos_ = at;
      if (at < end_ || ended_) return {text + start, at - start};
      refill(start);
      at = pos_;
    }
  }
  // The next line without its line end (LF, CR LF, or CR alone as old Mac programs write),
  // valid until the next call; false at the end of the file. A last line without a line end
  // counts.
  bool next_line(std::string_view& text) {
    std::size_t start = pos_;
    for (;;) {
      pos_ = line_end_from(text_, pos_, end_);
      // A CR at the last byte held: the byte after it, not read yet, tells CR LF from CR.
      if (pos_ < end_ && (text_[pos_] == '\n' || pos_ + 1 < end_ || ended_)) break;
      if (!refill(start)) {
        if (start == end_) return false;
        break;
      }
    }
    const std::size_t stop = pos_;
    if (pos_ < end_) pos_ += text_[pos_] == '\r' && text_[pos_ + 1] == '\n' ? 2 : 1;
    item_line_ = line_++;
    text = std::string_view(text_ + start, stop - start);
    return true;
  }

  // For a reader's own loop over the bytes held, which ends before `end`: the position, the
  // end of what is held (kStopBytes zeros follow it, kLeadBytes come before the first), the line of
  // the position and that of the word or line taken last. `take` hands the position back; more is
  // read only by `next_word` and `next_line`, so a word or line cut by the end is left to them.
  struct Held {
    const char* at;
    const char* end;
    std::uint64_t line;
    std::uint64_t item_line;
  };
  Held held() const { return {text_ + pos_, text_ + end_, line_, item_line_}; }
  // The same, ending at the file offset `limit` when that comes first: a loop over it stops
  // there as at the end of what is held, but the bytes after are the file's, not zeros.
  Held held(std::uint64_t limit) const {
    const std::uint64_t room = limit > base_ + pos_ ? limit - base_ : pos_;
    return {text_ + pos_, text_ + (room < end_ ? room : end_), line_, item_line_};
  }
  void take(const Held& held) {
    pos_ = static_cast<std::size_t>(held.at - text_);
    line_ = held.line;
    item_line_ = held.item_line;
  }

  // Bytes after the last one read, all 0: a space that ends every scan, and room for a vector
  // load at any place before it.
  static constexpr std::size_t kStopBytes = 16;
  // Bytes before the first one held, of no meaning: room for a vector load that ends at a byte
  // near the start.
  static constexpr std::size_t kLeadBytes = 16;

 private:
  static bool is_space(char c) { return static_cast<unsigned char>(c) <= ' '; }
  // The first space (a byte up to ' ') at or after `at`; the stop bytes bound the search.
  static std::size_t space_from(const char* text, std::size_t at) {
#if defined(I2C_SSE2)
    const __m128i space = _mm_set1_epi8(' ');
    for (;;) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
      const auto found = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, space), bytes)));
      if (found != 0) return at + static_cast<unsigned>(std::countr_zero(found));
      at += 16;
    }
#else
    while (!is_space(text[at])) ++at;
    return at;
#endif
  }
  // The first LF or CR at or after `at` and before `end`, or `end`.
  static std::size_t line_end_from(const char* text, std::size_t at, std::size_t end) {
#if defined(I2C_SSE2)
    // Lines of a few cells each: a vector compare beats a call per line. A load may pass `end` by
    // up to 15 bytes, into the stop bytes, which hold neither.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; at < end; at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
      const auto found = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))));
      if (found != 0) return std::min(end, at + static_cast<unsigned>(std::countr_zero(found)));
    }
    return end;
#else
    while (at < end && text[at] != '\n' && text[at] != '\r') ++at;
    return at;
#endif
  }
  // Keeps the bytes from `keep` on, moved to the front (`keep` and the position follow them),
  // and reads more after them. False when the file has no more.
  bool refill(std::size_t& keep);

  io::InputFile& file_;
  const ReadProgress& progress_;
  std::unique_ptr<char[]> buffer_;
  char* text_;  // kLeadBytes into the buffer
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool mark_checked_ = false;  // a UTF-8 byte-order mark at the start is passed over
  bool positional_ = false;    // reading at base_ + end_ rather than where the stream stands
  // What a positional read asks for: little after a seek, as the reader's loop may soon stand at
  // a piece of the file that workers scanned, then more as it goes on.
  std::size_t ask_ = kBufferBytes;
  std::uint64_t reported_ = 0;  // the progress told last
  std::uint64_t base_ = 0;      // the file offset of text_[0]
  std::uint64_t line_ = 1;
  std::uint64_t item_line_ = 1;
};

}  // namespace i2c::capture
