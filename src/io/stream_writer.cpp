#include "io/stream_writer.h"

#include <cstdlib>
#include <cstring>

namespace i2c {

StreamWriter::StreamWriter(std::FILE* stream, Passing passing, std::size_t block_size)
    : stream_(stream),
      passing_(passing),
      buffer_(static_cast<char*>(std::malloc(block_size))),
      block_size_(buffer_ ? block_size : 0) {}

void StreamWriter::Free::operator()(char* p) const {
  std::free(p);
}

StreamWriter::~StreamWriter() {
  if (stream_ != nullptr) pass_on();
}

void StreamWriter::write(std::string_view bytes) {
  if (stream_ == nullptr || bytes.empty()) return;
  if (bytes.size() > block_size_ - used_) {
    pass_on();
    if (bytes.size() > block_size_) {
      if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) failed_ = true;
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void StreamWriter::write_through(std::string_view bytes) {
  if (stream_ == nullptr || bytes.empty()) return;
  pass_on();
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) failed_ = true;
}

void StreamWriter::pass_on() {
  if (stream_ == nullptr) {
    used_ = 0;  // not attached, or finished: bytes are discarded
    return;
  }
  if (used_ != 0 && std::fwrite(buffer_.get(), 1, used_, stream_) != used_) failed_ = true;
  used_ = 0;
}

void StreamWriter::flush() {
  if (stream_ == nullptr) return;
  pass_on();
  if (std::fflush(stream_) != 0) failed_ = true;
}

void StreamWriter::finish() {
  if (stream_ == nullptr) return;
  pass_on();
  if (std::ferror(stream_) != 0) failed_ = true;
  stream_ = nullptr;
}

}  // namespace i2c
