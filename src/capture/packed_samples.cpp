#include "capture/packed_samples.h"

#include <algorithm>
#include <cstring>

namespace i2c::capture {

PackedSamples::PackedSamples(unsigned unitsize, unsigned scl_bit, unsigned sda_bit,
                             CaptureWriter& out)
    : unitsize_(unitsize),
      scl_byte_(scl_bit / 8),
      scl_shift_(scl_bit % 8),
      sda_byte_(sda_bit / 8),
      sda_shift_(sda_bit % 8),
      out_(out) {}

std::size_t PackedSamples::feed_whole(const unsigned char* bytes, std::size_t count) {
  const std::size_t samples = count / unitsize_;
  const unsigned char* scl = bytes + scl_byte_;
  const unsigned char* sda = bytes + sda_byte_;
  unsigned levels = run_levels_;
  std::uint64_t run = run_;
  for (std::size_t i = 0; i < samples; ++i) {
    const std::size_t at = i * unitsize_;
    const unsigned now = ((scl[at] >> scl_shift_) & 1u) | (((sda[at] >> sda_shift_) & 1u) << 1);
    if (now != levels) {
      if (run != 0) out_.append((levels & 1u) != 0, (levels & 2u) != 0, run);
      levels = now;
      run = 0;
    }
    ++run;
  }
  run_levels_ = levels;
  run_ = run;
  return samples * unitsize_;
}

void PackedSamples::feed(const unsigned char* bytes, std::size_t count) {
  if (held_ != 0) {
    const std::size_t n = std::min<std::size_t>(unitsize_ - held_, count);
    std::memcpy(partial_ + held_, bytes, n);
    held_ += n;
    bytes += n;
    count -= n;
    if (held_ < unitsize_) return;
    held_ = 0;
    feed_whole(partial_, unitsize_);
  }
  const std::size_t used = feed_whole(bytes, count);
  held_ = count - used;
  std::memcpy(partial_, bytes + used, held_);
}

void PackedSamples::finish() {
  if (run_ != 0) out_.append((run_levels_ & 1u) != 0, (run_levels_ & 2u) != 0, run_);
  run_ = 0;
}

}  // namespace i2c::capture
