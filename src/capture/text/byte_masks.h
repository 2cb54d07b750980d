// Sixteen bytes of text classified at once, one bit a byte (bit i for byte i): the loops of the
// text readers find a word's or a number's end without a branch per byte.
#pragma once

#include <bit>
#include <cstdint>

#include "capture/text/sse2.h"

namespace i2c::capture {

// The bytes up to ' ' (spaces, tabs, line ends, the zeros after the text).
inline unsigned space_mask(const char* text) {
#if defined(I2C_SSE2)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(' ')), bytes)));
#else
  unsigned mask = 0;
  for (unsigned i = 0; i < 16; ++i) {
    if (static_cast<unsigned char>(text[i]) <= ' ') mask |= 1u << i;
  }
  return mask;
#endif
}

// The digits '0' to '9'.
inline unsigned digit_mask(const char* text) {
#if defined(I2C_SSE2)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const __m128i value = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(value, _mm_set1_epi8(9)), value)));
#else
  unsigned mask = 0;
  for (unsigned i = 0; i < 16; ++i) {
    if (static_cast<unsigned>(static_cast<unsigned char>(text[i]) - unsigned{'0'}) <= 9) {
      mask |= 1u << i;
    }
  }
  return mask;
#endif
}

// The number of bytes before the first one outside `mask`: 16 when all are in it.
inline unsigned run_of(unsigned mask) {
  return static_cast<unsigned>(std::countr_zero(~mask));  // bit 16 of ~mask is set
}

}  // namespace i2c::capture
