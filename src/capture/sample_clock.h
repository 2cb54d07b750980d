// Where times fall among samples taken at a fixed rate: a time t (seconds) falls on sample
// round(t × rate), the nearest one, as writers that round their own time stamps need.
#pragma once

#include <cstdint>

namespace i2c::capture {

class SampleClock {
 public:
  explicit SampleClock(double rate_hz);

  // The sample of the time `units` × 10^`exponent` seconds, halves rounded up; exact when the
  // rate is a whole number of hertz. Beyond the range of the result it gives its largest value.
  std::uint64_t sample_of(std::uint64_t units, int exponent) const;

  double rate() const { return rate_; }

 private:
  double rate_;
  std::uint64_t whole_rate_ = 0;  // the rate when it is a whole number of hertz, else 0
};

}  // namespace i2c::capture
