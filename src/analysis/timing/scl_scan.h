// The line levels turned into what the timing check acts on: each SCL edge, with, for a rising
// one, the first and last SDA edges of the low period it ends; and each SDA edge while SCL is high
// (a START or a STOP). An SDA edge in the same sample as an SCL edge belongs to the low period:
// as its first edge when SCL falls there, as its last when SCL rises there (but see the rule
// below). SDA edges while SCL is
// low are otherwise only counted into the period, never handed over one by one, so the sink sees
// a plain alternation of rising and falling edges however the data changes.
//
// Under SameSample::Condition (the control file's rule) an SDA edge in the very sample in which
// SCL rises is a START or STOP instead, handed over after the rise as condition_as_scl_rose.
//
// The sink has scl_rises(sample, has_sda, first_sda, last_sda), scl_falls(sample),
// sda_while_high(sample, sda_high) and condition_as_scl_rose(sample, sda_high), and edges_done()
// after each block of 64 samples or change (at most 64 edges before it); first_sda and last_sda
// mean nothing when has_sda is false.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "analysis/bus/level_changes.h"
#include "decode/bus_types.h"

#if defined(__x86_64__) || defined(_M_X64)
#define I2C_SCL_SCAN_SSE2 1
#include <emmintrin.h>
#endif

namespace i2c::analysis {

class SclScan {
 public:
  explicit SclScan(SameSample rule = SameSample::Condition) : rule_(rule) {}

  // Captures of ours: 16-bit little-endian words, bit 0 SCL, bit 1 SDA, other bits ignored, in
  // consecutive pieces.
  template <class Sink>
  void feed(const unsigned char* words, std::size_t count, Sink& sink);

  // The same from changes (see LevelSink): the levels of sample 0, then the changes.
  void first_levels(unsigned levels) {
    levels_ = static_cast<std::uint8_t>(levels & 3u);
    scl_ = static_cast<std::uint8_t>(levels_ & 1u);
    started_ = true;
  }
  template <class Sink>
  void changes(const LevelChange* changes, std::size_t n, Sink& sink);

  std::uint64_t samples() const { return samples_; }

 private:
  // One block of up to 64 samples from `base` on: the SCL and SDA edge bits of each sample.
  template <class Sink>
  void block(std::uint64_t base, const unsigned char* words, std::uint64_t scl_edges,
             std::uint64_t sda_edges, Sink& sink);
  template <class Sink>
  void while_high(std::uint64_t base, const unsigned char* words, std::uint64_t sda_edges,
                  Sink& sink) {
    for (; sda_edges != 0; sda_edges &= sda_edges - 1) {
      const int k = std::countr_zero(sda_edges);
      sink.sda_while_high(base + static_cast<unsigned>(k), ((words[2 * k] >> 1) & 1u) != 0);
    }
  }

  SameSample rule_;
  bool started_ = false;
  std::uint8_t levels_ = 0;  // of the last sample seen
  std::uint8_t scl_ = 0;
  std::uint64_t samples_ = 0;
  // The SDA edges of the SCL low period under way.
  bool held_ = false;
  std::uint64_t first_ = 0;
  std::uint64_t last_ = 0;
};

template <class Sink>
void SclScan::block(std::uint64_t base, const unsigned char* words, std::uint64_t scl_edges,
                    std::uint64_t sda_edges, Sink& sink) {
  for (; scl_edges != 0; scl_edges &= scl_edges - 1) {
    const int k = std::countr_zero(scl_edges);
    const std::uint64_t through = ~std::uint64_t{0} >> (63 - k);  // bits 0 to k
    if (scl_ != 0) {
      // Falls: SDA edges before it in this block came while SCL was high (rare).
      const std::uint64_t high = sda_edges & (through >> 1);
      if (high != 0) while_high(base, words, high, sink);
      sda_edges &= ~(through >> 1);
      held_ = false;
      sink.scl_falls(base + static_cast<unsigned>(k));
    } else {
      // Rises: the SDA edges up to it end the low period; chosen without a branch, since whether
      // the data changed is as random as the data. One in the sample of the rise may be a
      // condition (rare but in undersampled captures).
      std::uint64_t low = sda_edges & through;
      const bool condition = rule_ == SameSample::Condition && ((low >> k) & 1u) != 0;
      if (condition) low &= ~(std::uint64_t{1} << k);
      const bool here = low != 0;
      const std::uint64_t first =
          held_ ? first_ : base + static_cast<unsigned>(std::countr_zero(low));
      const std::uint64_t last =
          here ? base + static_cast<unsigned>(63 - std::countl_zero(low)) : last_;
      sda_edges &= ~through;
      sink.scl_rises(base + static_cast<unsigned>(k), held_ || here, first, last);
      held_ = false;
      if (condition) {
        sink.condition_as_scl_rose(base + static_cast<unsigned>(k),
                                   ((words[2 * k] >> 1) & 1u) != 0);
      }
    }
    scl_ ^= 1;
  }
  if (scl_ != 0) {
    if (sda_edges != 0) while_high(base, words, sda_edges, sink);
  } else {
    const bool here = sda_edges != 0;
    first_ = held_ ? first_ : base + static_cast<unsigned>(std::countr_zero(sda_edges));
    last_ = here ? base + static_cast<unsigned>(63 - std::countl_zero(sda_edges)) : last_;
    held_ = held_ || here;
  }
  sink.edges_done();
}

template <class Sink>
void SclScan::feed(const unsigned char* words, std::size_t count, Sink& sink) {
  if (count == 0) return;
  if (!started_) first_levels(words[0] & 3u);  // sample 0 changes nothing
  std::size_t at = 0;
#if defined(I2C_SCL_SCAN_SSE2)
  // The line bits of 16 samples packed into bytes, each set against the byte before it; the
  // sample before sits in the last byte, as if it ended the 16 before.
  const __m128i lines = _mm_set1_epi16(3);
  __m128i before_all = _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(levels_)), 15);
  for (; at + 64 <= count; at += 64) {
    std::uint64_t scl = 0;
    std::uint64_t sda = 0;
    for (std::size_t q = 0; q < 4; ++q) {
      const auto* p = reinterpret_cast<const __m128i*>(words + 2 * (at + 16 * q));
      const __m128i now = _mm_packus_epi16(_mm_and_si128(_mm_loadu_si128(p), lines),
                                           _mm_and_si128(_mm_loadu_si128(p + 1), lines));
      const __m128i before = _mm_or_si128(_mm_slli_si128(now, 1), _mm_srli_si128(before_all, 15));
      before_all = now;
      const __m128i changed = _mm_xor_si128(now, before);
      // Bit 0 (SCL) and bit 1 (SDA) of each byte moved to its top, where movemask takes it.
      scl |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(changed, 7)))}
             << (16 * q);
      sda |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(changed, 6)))}
             << (16 * q);
    }
    block(samples_ + at, words + 2 * at, scl, sda, sink);
  }
  if (at != 0) levels_ = static_cast<std::uint8_t>(words[2 * at - 2] & 3u);
#endif
  while (at < count) {
    const std::size_t n = count - at < 64 ? count - at : 64;
    std::uint64_t scl = 0;
    std::uint64_t sda = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const unsigned levels = words[2 * (at + k)] & 3u;
      const unsigned changed = levels ^ levels_;
      scl |= std::uint64_t{changed & 1u} << k;
      sda |= std::uint64_t{(changed >> 1) & 1u} << k;
      levels_ = static_cast<std::uint8_t>(levels);
    }
    block(samples_ + at, words + 2 * at, scl, sda, sink);
    at += n;
  }
  samples_ += count;
}

template <class Sink>
void SclScan::changes(const LevelChange* list, std::size_t n, Sink& sink) {
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint64_t i = list[k].sample;
    const unsigned levels = list[k].levels & 3u;
    const unsigned changed = levels ^ levels_;
    levels_ = static_cast<std::uint8_t>(levels);
    if ((changed & 1u) != 0) {
      const bool sda = (changed & 2u) != 0;
      if ((levels & 1u) != 0) {
        const bool condition = sda && rule_ == SameSample::Condition;
        const bool data = sda && !condition;
        sink.scl_rises(i, held_ || data, held_ ? first_ : i, data ? i : last_);
        held_ = false;
        if (condition) sink.condition_as_scl_rose(i, (levels & 2u) != 0);
      } else {
        held_ = sda;
        first_ = i;
        last_ = i;
        sink.scl_falls(i);
      }
    } else if ((changed & 2u) != 0) {
      if ((levels & 1u) != 0) {
        sink.sda_while_high(i, (levels & 2u) != 0);
      } else {
        if (!held_) first_ = i;
        held_ = true;
        last_ = i;
      }
    }
    samples_ = i + 1;
    sink.edges_done();
  }
}

}  // namespace i2c::analysis
