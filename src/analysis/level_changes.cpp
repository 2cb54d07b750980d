#include "analysis/level_changes.h"

#include <bit>

#if defined(__x86_64__) || defined(_M_X64)
#define I2C_HAVE_X86_VECTORS 1
#include <emmintrin.h>
#endif

namespace i2c::analysis {

void CaptureChangeScan::feed(const unsigned char* words, std::size_t count) {
  if (count == 0) return;
  if (samples_ == 0) {
    // Sample 0 is set against itself: it changes nothing.
    previous_ = words[0] & 3u;
    sink_.first_levels(previous_);
  }
  const std::uint64_t base = samples_;
  std::size_t at = 0;
#if defined(I2C_HAVE_X86_VECTORS)
  // The line bits of 16 samples packed into bytes, each set against the byte before it; the
  // sample before the piece sits in the last byte, as if it ended the 16 before.
  const __m128i lines = _mm_set1_epi16(3);
  __m128i last = _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(previous_)), 15);
  for (; at + 16 <= count; at += 16) {
    const auto* p = reinterpret_cast<const __m128i*>(words + 2 * at);
    const __m128i now = _mm_packus_epi16(_mm_and_si128(_mm_loadu_si128(p), lines),
                                         _mm_and_si128(_mm_loadu_si128(p + 1), lines));
    const __m128i before = _mm_or_si128(_mm_slli_si128(now, 1), _mm_srli_si128(last, 15));
    last = now;
    unsigned mask =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(now, before))) & 0xffffu;
    while (mask != 0) {
      const std::size_t k = at + static_cast<std::size_t>(std::countr_zero(mask));
      batch_[held_++] = LevelChange{base + k, words[2 * k] & 3u};
      mask &= mask - 1;
    }
    if (held_ >= kBatch) flush();
  }
  if (at != 0) previous_ = words[2 * at - 2] & 3u;
#endif
  for (; at < count; ++at) {
    const unsigned levels = words[2 * at] & 3u;
    if (levels != previous_) {
      batch_[held_++] = LevelChange{base + at, levels};
      if (held_ >= kBatch) flush();
    }
    previous_ = levels;
  }
  samples_ += count;
}

std::uint64_t CaptureChangeScan::finish() {
  if (held_ != 0) flush();
  return samples_;
}

}  // namespace i2c::analysis
