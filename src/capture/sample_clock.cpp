#include "capture/sample_clock.h"

#include <cmath>
#include <limits>
#include <numeric>

#include "capture/wide_int.h"

namespace i2c::capture {
namespace {

using Wide = WideInt;  // the values are below 2^127

constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

std::uint64_t narrowed(Wide value) {
  return value > kLargest ? kLargest : static_cast<std::uint64_t>(value);
}

}  // namespace

SampleClock::SampleClock(double rate_hz) : rate_(rate_hz) {
  if (rate_hz >= 1 && rate_hz < 0x1p63 && std::floor(rate_hz) == rate_hz) {
    whole_rate_ = static_cast<std::uint64_t>(rate_hz);
  }
}

void SampleClock::prepare(int exponent) {
  exponent_ = exponent;
  quick_ = Quick{};
  if (whole_rate_ == 0 || exponent > 18 || exponent < -18) return;
  std::uint64_t power = 1;
  for (int i = 0; i < (exponent < 0 ? -exponent : exponent); ++i) power *= 10;
  Wide over = whole_rate_;
  Wide under = 1;
  if (exponent >= 0) {
    over *= power;
  } else {
    const std::uint64_t common = std::gcd(whole_rate_, power);
    over /= common;
    under = power / common;
  }
  if (over >= (Wide{1} << 62) || under >= (std::uint64_t{1} << 62)) return;
  Quick& q = quick_;
  q.over_ = static_cast<std::uint64_t>(over);
  q.under_ = static_cast<std::uint64_t>(under);
  q.most_units_ = (kLargest - q.under_) / (2 * q.over_);
  // With l bits for the divisor d (2^(l-1) < d <= 2^l): m = 2^64 (2^l - d) / d + 1, and
  // q = (t + (n - t) / 2) >> (l - 1) where t = m n >> 64.
  const std::uint64_t divisor = 2 * q.under_;
  unsigned bits = 0;
  while ((Wide{1} << bits) < divisor) ++bits;
  // (2^bits - d) < 2^63, so the dividend stays below 2^127 and positive.
  q.reciprocal_ = static_cast<std::uint64_t>(((((Wide{1} << bits) - divisor) << 64) / divisor) + 1);
  q.shift_ = bits - 1;
}

std::uint64_t SampleClock::exact_sample_of(std::uint64_t units, int exponent) const {
  if (whole_rate_ == 0) {
    const long double samples =
        std::roundl(static_cast<long double>(units) * std::pow(10.0L, exponent) * rate_);
    return samples >= 0x1p64L ? kLargest : static_cast<std::uint64_t>(samples);
  }
  Wide value = Wide{units} * whole_rate_;  // below 2^127
  if (value == 0) return 0;
  if (exponent >= 0) {
    for (int i = 0; i < exponent; ++i) {
      if (value > kLargest) return kLargest;
      value *= 10;
    }
    return narrowed(value);
  }
  if (exponent < -38) return 0;  // 10^39 > 2^128 > twice the value: below half a sample
  Wide divisor = 1;
  for (int i = 0; i < -exponent; ++i) divisor *= 10;
  return narrowed((value + divisor / 2) / divisor);
}

}  // namespace i2c::capture
