#include "decode/edge_scan.h"

#include <bit>
#include <cstring>

// SSE2 is part of every x86-64 CPU. (A wider AVX2 scan was measured to gain nothing in the whole
// program: the rules at the edges and the reading of the capture set its pace.)
#if defined(__x86_64__) || defined(_M_X64)
#define I2C_HAVE_X86_VECTORS 1
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace i2c {

std::size_t append_offsets(std::uint64_t mask, std::uint32_t base, std::uint32_t* offsets,
                           std::size_t n) {
  // Four offsets are written whether or not the mask has that many bits, and only the real ones
  // counted: a block seldom holds more than four edges, and the loop's end then costs no
  // mispredicted branch. The count is kept along the way: the baseline x86-64 has no population
  // count instruction, and its library call cost a tenth of the whole program.
  std::size_t found = 0;
  std::uint32_t* out = offsets + n;
  for (int k = 0; k < 4; ++k) {
    out[k] = base + static_cast<std::uint32_t>(std::countr_zero(mask));
    found += mask != 0 ? 1 : 0;
    mask &= mask - 1;
  }
  for (int k = 4; mask != 0; ++k) {
    out[k] = base + static_cast<std::uint32_t>(std::countr_zero(mask));
    ++found;
    mask &= mask - 1;
  }
  return n + found;
}

std::size_t collect_edges_tail(const unsigned char* words, std::size_t from, std::size_t at,
                               std::size_t to, std::uint32_t* offsets, std::size_t n) {
  for (; at < to; ++at) {
    if (is_edge(words[2 * at] & 3u, words[2 * at - 2] & 3u)) {
      offsets[n++] = static_cast<std::uint32_t>(at - from);
    }
  }
  return n;
}

std::size_t collect_edges_portable(const unsigned char* words, std::size_t from, std::size_t to,
                                   std::uint32_t* offsets) {
  // Four samples per 64-bit word, each against the sample before it (the same load, one sample
  // earlier); bit 0 of a lane is set where the sample shows an edge.
  constexpr std::uint64_t kBit0 = 0x0001000100010001ull;
  // Gathers bit 0 of the four lanes into bits 45 to 48, in sample order.
  constexpr std::uint64_t kGather = (1ull << 45) | (1ull << 30) | (1ull << 15) | 1ull;
  constexpr bool kLittle = std::endian::native == std::endian::little;
  auto load = [&](std::size_t at) {
    std::uint64_t v;
    std::memcpy(&v, words + 2 * at, sizeof v);
    // Put each sample's low byte in the low half of its lane on big-endian hosts too.
    if constexpr (!kLittle) {
      v = ((v & 0x00ff00ff00ff00ffull) << 8) | ((v >> 8) & 0x00ff00ff00ff00ffull);
    }
    return v;
  };
  std::size_t n = 0;
  std::size_t at = from;
  for (; at + 64 <= to; at += 64) {
    std::uint64_t mask = 0;
    for (unsigned q = 0; q < 16; ++q) {
      const std::uint64_t now = load(at + 4 * q);
      const std::uint64_t before = load(at + 4 * q - 1);
      const std::uint64_t edges = ((((now ^ before) >> 1) | ~before) & now) & kBit0;
      mask |= (((edges * kGather) >> 45) & 0xf) << (4 * q);
    }
    n = append_offsets(mask, static_cast<std::uint32_t>(at - from), offsets, n);
  }
  return collect_edges_tail(words, from, at, to, offsets, n);
}

#if defined(I2C_HAVE_X86_VECTORS)
std::size_t collect_edges_sse2(const unsigned char* words, std::size_t from, std::size_t to,
                               std::uint32_t* offsets) {
  const __m128i ones = _mm_set1_epi8(-1);
  const __m128i lines = _mm_set1_epi16(3);
  // The line bits of 16 samples packed into 16 bytes, in sample order.
  auto levels_at = [&](std::size_t at) {
    const auto* p = reinterpret_cast<const __m128i*>(words + 2 * at);
    return _mm_packus_epi16(_mm_and_si128(_mm_loadu_si128(p), lines),
                            _mm_and_si128(_mm_loadu_si128(p + 1), lines));
  };
  // The sample before `from`, in the last byte, as if it ended the 16 before.
  __m128i previous = _mm_slli_si128(_mm_cvtsi32_si128(words[2 * from - 2] & 3), 15);
  // One mask bit per sample where it shows an edge, 16 samples at a time.
  auto mask16 = [&](std::size_t at) {
    const __m128i now = levels_at(at);
    const __m128i before = _mm_or_si128(_mm_slli_si128(now, 1), _mm_srli_si128(previous, 15));
    previous = now;
    // Bit 0 of each byte: SCL high, and either SCL low before or SDA changed. A shift of 16-bit
    // lanes moves neighbouring bits into each byte's other bits, which are not looked at.
    const __m128i changed = _mm_srli_epi16(_mm_xor_si128(now, before), 1);
    const __m128i e = _mm_and_si128(_mm_or_si128(changed, _mm_xor_si128(before, ones)), now);
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(e, 7))));
  };
  std::size_t n = 0;
  std::size_t at = from;
  for (; at + 64 <= to; at += 64) {
    // Ask for the next span now, so it arrives while the decoder works through this one.
    _mm_prefetch(reinterpret_cast<const char*>(words + 2 * (at + kEdgeSpan)), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(words + 2 * (at + kEdgeSpan) + 64), _MM_HINT_T0);
    const std::uint64_t m0 = mask16(at);
    const std::uint64_t m1 = mask16(at + 16);
    const std::uint64_t m2 = mask16(at + 32);
    const std::uint64_t m3 = mask16(at + 48);
    n = append_offsets(m0 | (m1 << 16) | (m2 << 32) | (m3 << 48),
                       static_cast<std::uint32_t>(at - from), offsets, n);
  }
  return collect_edges_tail(words, from, at, to, offsets, n);
}
#else
std::size_t collect_edges_sse2(const unsigned char* words, std::size_t from, std::size_t to,
                               std::uint32_t* offsets) {
  return collect_edges_portable(words, from, to, offsets);
}
#endif

bool scan_path_available(ScanPath path) {
  switch (path) {
    case ScanPath::Portable:
      return true;
#if defined(I2C_HAVE_X86_VECTORS)
    case ScanPath::Sse2:
      return true;
#else
    default:
      return false;
#endif
  }
  return false;
}

ScanPath best_scan_path() {
  if (scan_path_available(ScanPath::Sse2)) return ScanPath::Sse2;
  return ScanPath::Portable;
}

EdgeCollectFn edge_collector(ScanPath path) {
  if (!scan_path_available(path)) path = best_scan_path();
  switch (path) {
    case ScanPath::Sse2:
      return collect_edges_sse2;
    case ScanPath::Portable:
      break;
  }
  return collect_edges_portable;
}

}  // namespace i2c
