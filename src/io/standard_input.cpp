/*
 * Reads a stream through a small replay buffer: head fills it with the leading bytes, read gives
 * those out first and then goes to the stream directly, and restart goes back to the first byte as
 * long as no read has bypassed the buffer. Bytes leave the stream through take, which counts the
 * offset for error messages and remembers the end.
 */
#include "io/standard_input.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "io/file_error.h"
#include "io/inputs_read.h"
#include "platform/input_files.h"
#include "platform/standard_input.h"

namespace i2c::io {

ArrivingStream::ArrivingStream(std::FILE* stream, std::string name)
    : stream_(stream), name_(std::move(name)) {}

std::size_t ArrivingStream::take(void* to, std::size_t count) {
  if (ended_ || count == 0) return 0;
  std::string why;
  const long long got = platform::read_arriving(stream_, to, count, why);
  if (got < 0) throw FileError(name_, at_byte(offset_), "read failed: " + why);
  if (got == 0) ended_ = true;
  offset_ += static_cast<std::uint64_t>(got);
  return static_cast<std::size_t>(got);
}

std::string_view ArrivingStream::head(std::size_t count) {
  // After a read past the held bytes, appending here would leave a gap in them, so head then gives
  // only what it has.
  while (held_.size() < count && !ended_ && !past_held_) {
    char bytes[4096];
    const std::size_t got = take(bytes, std::min(sizeof bytes, count - held_.size()));
    held_.append(bytes, got);
  }
  return std::string_view(held_).substr(0, count);
}

std::size_t ArrivingStream::read(void* to, std::size_t count) {
  if (held_from_ < held_.size()) {
    // A read stops where the held bytes end: with 6 left and 100 asked for, it returns 6, and the
    // next call goes to the stream.
    const std::size_t n = std::min(count, held_.size() - held_from_);
    std::memcpy(to, held_.data() + held_from_, n);
    held_from_ += n;
    return n;
  }
  if (ended_ || count == 0) return 0;
  past_held_ = true;
  return take(to, count);
}

bool ArrivingStream::restart() {
  if (past_held_) return false;
  held_from_ = 0;
  return true;
}

ArrivingStream& StandardInput::get() {
  static ArrivingStream input = [] {
    platform::set_standard_input_binary();
    note_input(stdin, kStandardInputText);
    return ArrivingStream(stdin, std::string(kStandardInputText));
  }();
  return input;
}

}  // namespace i2c::io
