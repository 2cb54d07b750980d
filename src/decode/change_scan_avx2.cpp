// Built with AVX2 enabled for this file alone; only called when the CPU has it.
#include <immintrin.h>

#include <bit>

#include "decode/change_scan.h"

namespace i2c {

std::size_t find_change_avx2(const unsigned char* words, std::size_t i, std::size_t count,
                             unsigned level) {
  const __m256i lines = _mm256_set1_epi16(3);
  const __m256i pattern = _mm256_set1_epi16(static_cast<short>(level));
  auto equal = [&](std::size_t at) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 2 * at));
    return _mm256_cmpeq_epi16(_mm256_and_si256(v, lines), pattern);
  };
  // 64 samples per round; only a round that holds a change is looked at closely.
  while (i + 64 <= count) {
    const __m256i all = _mm256_and_si256(_mm256_and_si256(equal(i), equal(i + 16)),
                                         _mm256_and_si256(equal(i + 32), equal(i + 48)));
    if (_mm256_movemask_epi8(all) != -1) break;
    i += 64;
  }
  while (i + 16 <= count) {
    const unsigned differ = ~static_cast<unsigned>(_mm256_movemask_epi8(equal(i)));
    if (differ != 0) return i + std::countr_zero(differ) / 2;
    i += 16;
  }
  return find_change_sse2(words, i, count, level);
}

}  // namespace i2c
