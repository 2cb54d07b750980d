#include "capture/capture_writer.h"

#include <algorithm>

namespace i2c::capture {

// Each of the four words, little-endian, a short run of times over.
alignas(16) const unsigned char CaptureWriter::kRuns[4][2 * kShortRun] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
    {2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0},
    {3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0}};

CaptureWriter::CaptureWriter(io::OutputFile& out)
    : out_(out), buffer_(new unsigned char[2 * kBufferWords]) {}

void CaptureWriter::append_run(unsigned word, std::uint64_t count) {
  while (count != 0) {
    if (used_ == kBufferWords) finish();
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, kBufferWords - used_));
    unsigned char* at = buffer_.get() + 2 * used_;
    for (std::size_t i = 0; i < n; ++i) {
      at[2 * i] = static_cast<unsigned char>(word);
      at[2 * i + 1] = 0;
    }
    used_ += n;
    count -= n;
  }
}

void CaptureWriter::append_levels(const unsigned char* levels, std::size_t count) {
  while (count != 0) {
    if (used_ == kBufferWords) finish();
    const std::size_t n = std::min(count, kBufferWords - used_);
    unsigned char* at = buffer_.get() + 2 * used_;
    for (std::size_t i = 0; i < n; ++i) {
      at[2 * i] = levels[i];
      at[2 * i + 1] = 0;
    }
    used_ += n;
    levels += n;
    count -= n;
  }
}

void CaptureWriter::finish() {
  out_.write(buffer_.get(), 2 * used_);
  passed_ += used_;
  used_ = 0;
}

}  // namespace i2c::capture
