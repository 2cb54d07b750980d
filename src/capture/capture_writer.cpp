#include "capture/capture_writer.h"

#include <algorithm>

namespace i2c::capture {

CaptureWriter::CaptureWriter(io::OutputFile& out)
    : out_(out), buffer_(new unsigned char[2 * kBufferWords]) {}

void CaptureWriter::append(bool scl_high, bool sda_high, std::uint64_t count) {
  const auto word = static_cast<unsigned char>((scl_high ? 1u : 0u) | (sda_high ? 2u : 0u));
  samples_ += count;
  while (count != 0) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, kBufferWords - used_));
    unsigned char* at = buffer_.get() + 2 * used_;
    for (std::size_t i = 0; i < n; ++i) {
      at[2 * i] = word;
      at[2 * i + 1] = 0;
    }
    used_ += n;
    count -= n;
    if (used_ == kBufferWords) finish();
  }
}

void CaptureWriter::append_levels(const unsigned char* levels, std::size_t count) {
  samples_ += count;
  while (count != 0) {
    const std::size_t n = std::min(count, kBufferWords - used_);
    unsigned char* at = buffer_.get() + 2 * used_;
    for (std::size_t i = 0; i < n; ++i) {
      at[2 * i] = levels[i];
      at[2 * i + 1] = 0;
    }
    used_ += n;
    levels += n;
    count -= n;
    if (used_ == kBufferWords) finish();
  }
}

void CaptureWriter::finish() {
  out_.write(buffer_.get(), 2 * used_);
  used_ = 0;
}

}  // namespace i2c::capture
