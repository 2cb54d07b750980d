/*
 * Gathers bytes in block_, which hands them to the C stream through put. A failed write throws
 * nothing and only sets failed_, so callers have to ask for it.
 */
#include "io/stream_writer.h"

namespace i2c::io {

StreamWriter::StreamWriter(std::FILE* stream, Passing passing, std::size_t block_size)
    : stream_(stream),
      passing_(passing),
      block_(block_size, [this](const char* bytes, std::size_t count) { put(bytes, count); }) {}

StreamWriter::~StreamWriter() {
  // A failure here can no longer be asked about; callers that need to know call finish first.
  if (stream_ != nullptr) block_.pass_on();
}

void StreamWriter::put(const char* bytes, std::size_t count) {
  // Not attached, or finished: the bytes go nowhere.
  if (stream_ != nullptr && std::fwrite(bytes, 1, count, stream_) != count) failed_ = true;
}

void StreamWriter::write(std::string_view bytes) {
  if (stream_ == nullptr) return;
  block_.write(bytes);
}

void StreamWriter::write_through(std::string_view bytes) {
  if (stream_ == nullptr) return;
  block_.write_through(bytes);
}

void StreamWriter::flush() {
  if (stream_ == nullptr) return;
  block_.pass_on();
  if (std::fflush(stream_) != 0) failed_ = true;
}

void StreamWriter::finish() {
  if (stream_ == nullptr) return;
  // This has to come before stream_ is cleared, since put discards bytes when there is no stream.
  block_.pass_on();
  if (std::ferror(stream_) != 0) failed_ = true;
  stream_ = nullptr;
}

}  // namespace i2c::io
