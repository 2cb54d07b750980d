/*
 * Builds the one-line messages of file errors. The whole message passes through printable() as it
 * is put together, so a file name or quoted input with control bytes cannot break the line, while
 * file(), place() and problem() keep the strings as given.
 */
#include "io/file_error.h"

#include <utility>

namespace i2c::io {
namespace {

std::string message_of(const std::string& file, const std::string& place,
                       const std::string& problem) {
  return printable(place.empty() ? file + ": " + problem : file + ": " + place + ": " + problem);
}

// The length of the UTF-8 sequence at the start of `text`, 0 when none is there.
std::size_t utf8_length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead >= 0xf0 && lead <= 0xf4   ? 4
                             : lead >= 0xe0                 ? 3
                             : lead >= 0xc2 && lead <= 0xdf ? 2
                                                            : 0;
  // A sequence cut off by the end of the text counts as none, so printable() escapes its bytes one
  // at a time.
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

// The base class is built before the members, so message_of() reads the three strings before they
// are moved from.
FileError::FileError(std::string file, std::string place, std::string problem)
    : std::runtime_error(message_of(file, place, problem)),
      file_(std::move(file)),
      place_(std::move(place)),
      problem_(std::move(problem)) {}

std::string printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      shown += static_cast<char>(c);
      ++i;
      continue;
    }
    if (const std::size_t n = c >= 0x80 ? utf8_length(text.substr(i)) : 0) {
      shown.append(text.substr(i, n));
      i += n;
      continue;
    }
    // One byte is escaped and the loop goes on at the next: a line feed, 0x0a, becomes the four
    // characters \x0a.
    static const char kDigits[] = "0123456789abcdef";
    shown += "\\x";
    shown += kDigits[c >> 4];
    shown += kDigits[c & 15];
    ++i;
  }
  return shown;
}

std::string at_byte(std::uint64_t offset) {
  return "byte " + std::to_string(offset);
}

std::string at_line(std::uint64_t line) {
  return "line " + std::to_string(line);
}

// The text goes in unescaped; control bytes in it are escaped once it becomes part of a
// FileError's message.
std::string in_quotes(std::string_view text) {
  std::string q;
  q.reserve(text.size() + 2);
  q += '"';
  q += text;
  q += '"';
  return q;
}

}  // namespace i2c::io
