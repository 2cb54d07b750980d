// Eight decimal digits read at once, as one 64-bit word: the time stamps of VCDs and the times of
// CSV rows are long runs of digits, one for each change.
#pragma once

#include <cstdint>
#include <cstring>

#include "capture/text/sse2.h"

namespace i2c::capture {

// The value of the eight bytes at `text` when all are digits '0' to '9'; false otherwise.
inline bool eight_digits(const char* text, std::uint64_t& value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::uint64_t eight;
  std::memcpy(&eight, text, 8);
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0;
  constexpr std::uint64_t kZeros = 0x3030303030303030;
  // 0x30 to 0x3F all, and none of them past 0x39 (adding 6 keeps the high half of those).
  if ((eight & kHigh) != kZeros || ((eight + 0x0606060606060606) & kHigh) != kZeros) return false;
  // The first digit is the lowest byte: pairs, then fours, then all eight.
  eight = ((eight & 0x0F0F0F0F0F0F0F0F) * 2561) >> 8;
  eight = ((eight & 0x00FF00FF00FF00FF) * 6553601) >> 16;
  value = ((eight & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
#else
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
    if (digit > 9) return false;
    v = v * 10 + digit;
  }
  value = v;
#endif
  return true;
}

#if defined(I2C_SSE2)
// Sixteen zeros, sixteen ones and sixteen zeros: a window of 16 from kMasks + n is 0 for
// i < 16 - n and 0xFF after; from kMasks + 16 + n, 0xFF for i < 16 - n and 0 after.
alignas(16) inline constexpr unsigned char kMasks[48] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};

// The value of 16 digits (0 to 9 a byte, the first the highest), by multiply-adds of pairs,
// fours and eights of them in 16-bit lanes.
inline std::uint64_t sixteen_digits(__m128i v) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i tens = _mm_set1_epi32(0x0001000A);  // 10 and 1 in each pair of 16-bit lanes
  const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), tens),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), tens));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));  // 100 and 1
  const __m128i eights =
      _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));  // 10000, 1
  const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
  const auto low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
  return std::uint64_t{high} * 100000000 + low;
}

// The 16 bytes that end before `end`, less '0', with those before the last `count` made 0.
inline __m128i last_digits(const char* end, unsigned count) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
  return _mm_and_si128(_mm_sub_epi8(v, _mm_set1_epi8('0')),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMasks + count)));
}
#endif

// The value of the `count` digits at `text` (1 to 16), known to be digits. The sixteen bytes
// that end with the last digit are read: those before the digits may be anything, but must be
// there to read.
inline std::uint64_t digits_value(const char* text, unsigned count) {
#if defined(I2C_SSE2)
  return sixteen_digits(last_digits(text + count, count));
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Up to eight digits at `at`, moved up to the high bytes: the bytes below are then leading
  // zeros, and those after the digits are shifted out.
  const auto up_to_eight = [](const char* at, unsigned n) {
    std::uint64_t eight;
    std::memcpy(&eight, at, 8);
    eight = (eight << (8 * (8 - n))) & 0x0F0F0F0F0F0F0F0F;
    eight = (eight * 2561) >> 8;
    eight = ((eight & 0x00FF00FF00FF00FF) * 6553601) >> 16;
    return ((eight & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
  };
  if (count <= 8) return up_to_eight(text, count);
  return up_to_eight(text, count - 8) * 100000000 + up_to_eight(text + count - 8, 8);
#else
  std::uint64_t v = 0;
  for (unsigned i = 0; i < count; ++i) v = v * 10 + unsigned(text[i] - '0');
  return v;
#endif
}

// The value of `whole` digits, a point and `fraction` digits at `text` as one number (12.5 is
// 125), all known to be digits; at most 15 digits. As digits_value, the sixteen bytes that end
// with the last are read.
inline std::uint64_t digits_around_point(const char* text, unsigned whole, unsigned fraction) {
#if defined(I2C_SSE2)
  const __m128i v = last_digits(text + whole + 1 + fraction, whole + 1 + fraction);
  // The bytes up to the point moved one on, over it.
  const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMasks + 16 + fraction));
  const __m128i joined =
      _mm_or_si128(_mm_and_si128(before, _mm_slli_si128(v, 1)), _mm_andnot_si128(before, v));
  return sixteen_digits(joined);
#else
  std::uint64_t power = 1;
  for (unsigned i = 0; i < fraction; ++i) power *= 10;
  return digits_value(text, whole) * power +
         (fraction == 0 ? 0 : digits_value(text + whole + 1, fraction));
#endif
}

}  // namespace i2c::capture
