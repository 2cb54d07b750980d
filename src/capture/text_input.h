// A text file read in pieces of bounded size, as words separated by white space (VCD) or as
// lines (CSV), with the number of the line each came from for error messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "capture/readers.h"
#include "io/input_file.h"

namespace i2c::capture {

class TextInput {
 public:
  // A word or a line longer than this is refused rather than held whole.
  static constexpr std::size_t kBufferBytes = std::size_t{4} << 20;

  TextInput(const std::filesystem::path& file, const ReadProgress& progress);

  const std::string& name() const { return file_.name(); }
  std::uint64_t size() const { return file_.size(); }
  // The line of the word or line returned last, counted from 1.
  std::uint64_t line() const { return item_line_; }

  // The next word, valid until the next call; empty at the end of the file.
  std::string_view next_word() {
    // Scanned through locals: the compiler keeps them in registers, as it cannot the members.
    const char* text = buffer_.get();
    std::size_t at = pos_;
    for (;;) {
      while (at < end_ && is_space(text[at])) {
        if (text[at] == '\n') ++line_;
        ++at;
      }
      if (at < end_) break;
      pos_ = at;
      std::size_t nothing = at;
      if (!refill(nothing)) return {};
      at = pos_;
    }
    item_line_ = line_;
    std::size_t start = at;
    for (;;) {
      while (at < end_ && !is_space(text[at])) ++at;
      pos_ = at;
      if (at < end_ || ended_) return {text + start, at - start};
      refill(start);
      at = pos_;
    }
  }

  // The next line without its LF or CR LF, valid until the next call; false at the end of the
  // file. A last line without a line end counts.
  bool next_line(std::string_view& text);

 private:
  static bool is_space(char c) { return static_cast<unsigned char>(c) <= ' '; }
  // Keeps the bytes from `keep` on, moved to the front (`keep` and the position follow them),
  // and reads more after them. False when the file has no more.
  bool refill(std::size_t& keep);

  io::InputFile file_;
  const ReadProgress& progress_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  std::uint64_t line_ = 1;
  std::uint64_t item_line_ = 1;
};

}  // namespace i2c::capture
