/*
 * Joins file, place and problem into one message as the error is built, and words the places and
 * quoted text that go into it.
 */
#include "io/file_error.h"

#include <utility>

namespace i2c::io {
namespace {

std::string message_of(const std::string& file, const std::string& place,
                       const std::string& problem) {
  return place.empty() ? file + ": " + problem : file + ": " + place + ": " + problem;
}

}  // namespace

// The base is initialised before the members, so message_of reads the three strings before they
// are moved from.
FileError::FileError(std::string file, std::string place, std::string problem)
    : std::runtime_error(message_of(file, place, problem)),
      file_(std::move(file)),
      place_(std::move(place)),
      problem_(std::move(problem)) {}

std::string at_byte(std::uint64_t offset) {
  return "byte " + std::to_string(offset);
}

std::string at_line(std::uint64_t line) {
  return "line " + std::to_string(line);
}

std::string in_quotes(std::string_view text) {
  std::string q;
  q.reserve(text.size() + 2);
  q += '"';
  q += text;
  q += '"';
  return q;
}

}  // namespace i2c::io
