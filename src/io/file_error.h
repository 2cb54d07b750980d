// Why a file would not do, told without knowing who asked: the caller decides what it means to the
// user (an exit status, a message of its own around it).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace i2c::io {

// An input that cannot be read or is malformed, or an output that cannot be written. The place is
// a byte offset, a line or a member of an archive, as the format has them, or empty for the whole
// file; what() is "FILE: PLACE: WHAT", or "FILE: WHAT" without a place.
class FileError : public std::runtime_error {
 public:
  FileError(std::string file, std::string place, std::string problem);

  const std::string& file() const { return file_; }
  const std::string& place() const { return place_; }
  const std::string& problem() const { return problem_; }

 private:
  std::string file_;
  std::string place_;
  std::string problem_;
};

// A request that no content of the file could satisfy: a name that is empty, a setting the format
// needs and the caller did not give, a choice that does not fit what the file declares.
class RequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `text` as a message may show it on one line: control bytes (a NUL, a line feed) and bytes that
// are not UTF-8 written as \x00; valid UTF-8 (a name in Japanese) is kept.
std::string printable(std::string_view text);

// Places, written the same way by every reader.
std::string at_byte(std::uint64_t offset);  // "byte 4096"
std::string at_line(std::uint64_t line);    // "line 12"

// A text of the input as messages show it, in double quotes.
std::string in_quotes(std::string_view text);

}  // namespace i2c::io
