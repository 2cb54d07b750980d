// Where times fall among samples taken at a fixed rate: a time t (seconds) falls on sample
// round(t × rate), the nearest one, as writers that round their own time stamps need.
#pragma once

#include <cstdint>

#include "capture/wide_int.h"

namespace i2c::capture {

class SampleClock {
 public:
  explicit SampleClock(double rate_hz);

  // The sample of the time `units` × 10^`exponent` seconds, halves rounded up; exact when the
  // rate is a whole number of hertz. Beyond the range of the result it gives its largest value.
  std::uint64_t sample_of(std::uint64_t units, int exponent) {
    const Quick quick = quick_for(exponent);
    return quick.covers(units) ? quick.sample_of(units) : exact_sample_of(units, exponent);
  }

  // round(units × over / under) in 64 bits, as most times of most files allow, for one
  // exponent: a value a reader's loop holds in registers.
  class Quick {
   public:
    bool covers(std::uint64_t units) const { return over_ != 0 && units <= most_units_; }
    std::uint64_t sample_of(std::uint64_t units) const {
      // The division by 2 × under as a multiplication by its reciprocal (a division is a
      // tenth of a VCD's time): exact for every 64-bit dividend.
      const std::uint64_t n = 2 * units * over_ + under_;
      const std::uint64_t t = WideInt::high_of_product(n, reciprocal_);
      return (t + ((n - t) >> 1)) >> shift_;
    }

   private:
    friend class SampleClock;
    std::uint64_t over_ = 0;  // 0 when there is no such fraction
    std::uint64_t under_ = 1;
    std::uint64_t most_units_ = 0;  // the most units the 64-bit sums can take
    // 2 × under as a multiplier and a shift (Granlund and Montgomery's, for any dividend).
    std::uint64_t reciprocal_ = 0;
    unsigned shift_ = 0;
  };
  Quick quick_for(int exponent) {
    if (exponent != exponent_) prepare(exponent);
    return quick_;
  }

  double rate() const { return rate_; }

 private:
  // The rate × 10^exponent as a fraction in lowest terms, when it and the sums fit in 64 bits.
  void prepare(int exponent);
  std::uint64_t exact_sample_of(std::uint64_t units, int exponent) const;

  double rate_;
  std::uint64_t whole_rate_ = 0;  // the rate when it is a whole number of hertz, else 0
  int exponent_ = 1 << 30;        // that the fraction is for; none yet
  Quick quick_;
};

}  // namespace i2c::capture
