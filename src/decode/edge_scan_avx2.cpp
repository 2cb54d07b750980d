// Compiled for AVX2 function by function, so the rest of the program keeps the baseline; only
// called when the CPU has it.
#include "decode/edge_scan.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>

#if defined(__GNUC__)
#define I2C_AVX2 __attribute__((target("avx2")))
#else
#define I2C_AVX2
#endif

namespace i2c {
namespace {

// Bit 15 of a lane is set where the sample shows an edge.
I2C_AVX2 inline __m256i edges_at(const unsigned char* words, std::size_t at) {
  const __m256i ones = _mm256_set1_epi16(-1);
  const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 2 * at));
  const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 2 * at - 2));
  const __m256i changed = _mm256_srli_epi16(_mm256_xor_si256(now, before), 1);
  const __m256i e = _mm256_and_si256(_mm256_or_si256(changed, _mm256_xor_si256(before, ones)), now);
  return _mm256_slli_epi16(e, 15);
}

// One mask bit per sample, 32 samples per pack; the pack works per 128-bit half, so the quarters
// are put back in sample order.
I2C_AVX2 inline std::uint64_t mask32(const unsigned char* words, std::size_t at) {
  const __m256i packed = _mm256_packs_epi16(edges_at(words, at), edges_at(words, at + 16));
  return static_cast<std::uint64_t>(
      static_cast<unsigned>(_mm256_movemask_epi8(_mm256_permute4x64_epi64(packed, 0xd8))));
}

}  // namespace

I2C_AVX2 std::size_t collect_edges_avx2(const unsigned char* words, std::size_t from,
                                        std::size_t to, std::uint32_t* offsets) {
  std::size_t n = 0;
  std::size_t at = from;
  for (; at + 64 <= to; at += 64) {
    // Ask for the next span now, so it arrives while the decoder works through this one.
    _mm_prefetch(reinterpret_cast<const char*>(words + 2 * (at + kEdgeSpan)), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(words + 2 * (at + kEdgeSpan) + 64), _MM_HINT_T0);
    const std::uint64_t mask = mask32(words, at) | (mask32(words, at + 32) << 32);
    n = append_offsets(mask, static_cast<std::uint32_t>(at - from), offsets, n);
  }
  return collect_edges_tail(words, from, at, to, offsets, n);
}

}  // namespace i2c
#endif
