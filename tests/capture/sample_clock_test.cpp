// Times to samples: the nearest sample, halves up, exact for whole rates at any size.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "capture/sample_clock.h"

namespace i2c::capture {
namespace {

TEST(SampleClock, NearestSampleExactlyAtEveryScale) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t units;
    int exponent;
    double rate;
    std::uint64_t sample;
  } cases[] = {
      {0, -9, 4e6, 0},
      {124, -9, 4e6, 0},
      {125, -9, 4e6, 1},  // 0.5: halves up
      {375, -9, 4e6, 2},
      {1, 0, 2, 2},
      {7, 3, 5, 35000},
      {333, -9, 3e6, 1},  // a writer's rounded time stamps come back to their samples
      {667, -9, 3e6, 2},
      {12345678901234567890u, -12, 3e6, 37037036703704},
      {kMost, -9, 4e6, 73786976294838206},  // past the 64-bit sums
      {kMost, -15, 1e9, 18446744073710},
      {std::uint64_t{1} << 63, -9, 1, 9223372037},
      {1000000000000000000, -18, 0x1p62, std::uint64_t{1} << 62},
      {1, -40, 1e9, 0},
      {1, 3, 1e17, kMost},   // beyond the result: its largest value
      {30, -9, 1e8 / 3, 1},  // a rate of no whole hertz
      {3, -9, 1e8 / 3, 0},
  };
  for (const Case& k : cases) {
    SampleClock clock(k.rate);
    EXPECT_EQ(clock.sample_of(k.units, k.exponent), k.sample)
        << k.units << " x 10^" << k.exponent << " s at " << k.rate << " Hz";
  }
  // One clock for times of several exponents, as a CSV's rows may have.
  SampleClock clock(1e6);
  EXPECT_EQ(clock.sample_of(15, -7), 2u);
  EXPECT_EQ(clock.sample_of(25, -6), 25u);
  EXPECT_EQ(clock.sample_of(15, -7), 2u);
}

// The fast path divides by a reciprocal: against the exact quotient, for divisors of many sizes
// and dividends up to where the 64-bit sums end.
TEST(SampleClock, FastPathMatchesExactDivision) {
  __extension__ typedef unsigned __int128 Wide;
  std::mt19937_64 random(7);
  const struct {
    double rate;
    int exponent;
  } clocks[] = {{4e6, -9}, {3e6, -9}, {7, -1}, {1, -18}, {123456789, -15}, {8e6, -12}, {1e9, -9}};
  for (const auto& c : clocks) {
    SampleClock clock(c.rate);
    Wide power = 1;
    for (int i = 0; i < -c.exponent; ++i) power *= 10;
    for (int i = 0; i < 20000; ++i) {
      const std::uint64_t units = random() >> (random() % 64);
      const Wide product = Wide{units} * static_cast<std::uint64_t>(c.rate);
      const Wide exact = (product + power / 2) / power;
      ASSERT_EQ(clock.sample_of(units, c.exponent), static_cast<std::uint64_t>(exact))
          << units << " x 10^" << c.exponent << " s at " << c.rate << " Hz";
    }
  }
}

}  // namespace
}  // namespace i2c::capture
