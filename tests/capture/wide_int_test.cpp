// The portable 128-bit integer against the compiler's own, on values at the edges of its halves
// and of its sign, and on random ones.
#include "capture/wide_int.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#ifdef __SIZEOF_INT128__

namespace i2c::capture {
namespace {

// Each value is built twice from the same two 64-bit halves, once as WideInt and once as the
// built-in type, and the operations run on both. expect_same splits the native result into halves,
// rebuilds a WideInt from them with pair and compares the two. Negations, sums, differences,
// products and shifts are computed natively as unsigned, where overflow wraps modulo 2^128, and
// then cast back; comparisons and quotients use the signed type.
__extension__ typedef __int128 Native;
__extension__ typedef unsigned __int128 NativeUnsigned;

// Builds both from the same 128 bits.
struct Pair {
  WideInt wide;
  Native native;
};

Pair pair(std::uint64_t high, std::uint64_t low) {
  // The low half must be taken as non-negative: were 2^64 - 1 read as -1, the addition would
  // borrow from the high half.
  const WideInt wide = (WideInt(high) << 64) + WideInt(low);
  const auto native = static_cast<Native>(NativeUnsigned{high} << 64 | low);
  return {wide, native};
}

void expect_same(const WideInt& wide, Native native, const char* what) {
  const auto bits = static_cast<NativeUnsigned>(native);
  EXPECT_TRUE(wide ==
              pair(static_cast<std::uint64_t>(bits >> 64), static_cast<std::uint64_t>(bits)).wide)
      << what;
}

TEST(WideInt, AgreesWithTheCompilersOwn) {
  const std::uint64_t top = std::uint64_t{1} << 63;
  std::vector<Pair> values;
  // As high halves, top - 1 and top begin the largest positive and the most negative values; both
  // halves all ones make -1.
  for (const std::uint64_t high :
       {std::uint64_t{0}, std::uint64_t{1}, top - 1, top, ~std::uint64_t{0}}) {
    for (const std::uint64_t low :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{10}, top - 1, top, ~std::uint64_t{0}}) {
      values.push_back(pair(high, low));
    }
  }
  std::mt19937_64 rng(7);
  for (int i = 0; i < 80; ++i) values.push_back(pair(rng() >> (rng() % 64), rng()));
  for (int i = 0; i < 30; ++i) values.push_back(pair(0, rng() >> (rng() % 64)));

  for (const Pair& a : values) {
    expect_same(-a.wide, static_cast<Native>(-static_cast<NativeUnsigned>(a.native)), "negation");
    for (const Pair& b : values) {
      expect_same(a.wide + b.wide,
                  static_cast<Native>(static_cast<NativeUnsigned>(a.native) +
                                      static_cast<NativeUnsigned>(b.native)),
                  "sum");
      expect_same(a.wide - b.wide,
                  static_cast<Native>(static_cast<NativeUnsigned>(a.native) -
                                      static_cast<NativeUnsigned>(b.native)),
                  "difference");
      expect_same(a.wide * b.wide,
                  static_cast<Native>(static_cast<NativeUnsigned>(a.native) *
                                      static_cast<NativeUnsigned>(b.native)),
                  "product");
      EXPECT_EQ(a.wide < b.wide, a.native < b.native);
      EXPECT_EQ(a.wide == b.wide, a.native == b.native);
      const Native most_negative = static_cast<Native>(NativeUnsigned{1} << 127);
      // Two divisions are undefined natively and left out: by zero, and -2^127 by -1, whose
      // quotient 2^127 does not fit.
      if (b.native != 0 && !(a.native == most_negative && b.native == -1)) {
        expect_same(a.wide / b.wide, a.native / b.native, "quotient");
      }
    }
  }
  // values[7] has high 1 and low 1, so 2^64 + 1, a set bit in each half. The shifts run 0, 7, ...,
  // 63, 70, ..., 126, on both sides of a half's width and below 128, where the native shift would
  // be undefined.
  for (unsigned by = 0; by < 128; by += 7) {
    expect_same(values[7].wide << by,
                static_cast<Native>(static_cast<NativeUnsigned>(values[7].native) << by), "shift");
  }
}

}  // namespace
}  // namespace i2c::capture

#endif
