/*
 * Gathers bytes in one buffer and hands them to the C stream when the next write does not fit, or
 * on flush, close or destruction. A failure is remembered in `failed_` and does not stop later
 * writes; after `close` the null stream makes further calls do nothing.
 */
#include "output/stream_writer.h"

#include <cstring>

namespace i2c {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

}  // namespace

StreamWriter::StreamWriter(std::FILE* stream, Passing passing)
    : stream_(stream), passing_(passing), buffer_(new char[kBlockSize]) {}

StreamWriter::~StreamWriter() {
  if (stream_ != nullptr) pass_on();
}

void StreamWriter::write(std::string_view bytes) {
  if (stream_ == nullptr) return;
  if (bytes.size() > kBlockSize - used_) {
    pass_on();
    // The held bytes have just gone out, so an oversized write can bypass the buffer and still
    // keep the order.
    if (bytes.size() > kBlockSize) {
      if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) failed_ = true;
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void StreamWriter::pass_on() {
  if (used_ != 0 && std::fwrite(buffer_.get(), 1, used_, stream_) != used_) failed_ = true;
  used_ = 0;
}

void StreamWriter::flush() {
  if (stream_ == nullptr) return;
  pass_on();
  if (std::fflush(stream_) != 0) failed_ = true;
}

void StreamWriter::close() {
  if (stream_ == nullptr) return;
  pass_on();
  // Must come before fclose, after which the stream may not be touched.
  if (std::ferror(stream_) != 0) failed_ = true;
  if (std::fclose(stream_) != 0) failed_ = true;
  stream_ = nullptr;
}

}  // namespace i2c
