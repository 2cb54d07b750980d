/*
 * Finds the next sample whose two low bits differ from a given level, and picks which scanner does
 * it. The block scanners compare several samples at once, locate the first difference from the bit
 * position in a mask, and leave a tail too short for a block to the scalar loop. change_scanner
 * turns a requested path into a function, after scan_path_available has confirmed that it can run
 * here.
 */
#include "decode/change_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/cpu_features.h"

// SSE2 is part of every x86-64 CPU; the build adds the AVX2 scanner there.
#if defined(I2C_X86_64)
#define I2C_HAVE_X86_VECTORS 1
#include <emmintrin.h>
#endif

namespace i2c {
namespace {

// Handles the tails of the block scanners. When nothing differs it stops with i at count.
std::size_t find_change_scalar(const unsigned char* words, std::size_t i, std::size_t count,
                               unsigned level) {
  while (i < count && (words[2 * i] & 3u) == level) ++i;
  return i;
}

}  // namespace

// `level` must be 0 to 3; a higher bit would make every sample seem different.
std::size_t find_change_portable(const unsigned char* words, std::size_t i, std::size_t count,
                                 unsigned level) {
  // Four samples per 64-bit word: keep bits 0 and 1 of each sample and compare all four at once.
  constexpr std::uint64_t kLines = 0x0003000300030003ull;
  // The product copies the level into all four lanes: level 2 gives 0x0002000200020002.
  const std::uint64_t pattern = level * 0x0001000100010001ull;
  constexpr bool kLittle = std::endian::native == std::endian::little;
  while (i + 4 <= count) {
    std::uint64_t v;
    // memcpy because `words` need not be aligned for a 64-bit load.
    std::memcpy(&v, words + 2 * i, sizeof v);
    // Put each sample's low byte in the low half of its lane on big-endian hosts too.
    if (!kLittle) v = ((v & 0x00ff00ff00ff00ffull) << 8) | ((v >> 8) & 0x00ff00ff00ff00ffull);
    const std::uint64_t diff = (v & kLines) ^ pattern;
    // Each lane is 16 bits wide, so a lowest differing bit of 33 means sample 33 / 16 = 2 of the
    // four. On big-endian hosts the first sample is the top lane, so zeros are counted from the
    // left.
    if (diff != 0) return i + (kLittle ? std::countr_zero(diff) : std::countl_zero(diff)) / 16;
    i += 4;
  }
  return find_change_scalar(words, i, count, level);
}

#if defined(I2C_HAVE_X86_VECTORS)
std::size_t find_change_sse2(const unsigned char* words, std::size_t i, std::size_t count,
                             unsigned level) {
  const __m128i lines = _mm_set1_epi16(3);
  const __m128i pattern = _mm_set1_epi16(static_cast<short>(level));
  auto equal = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 2 * at));
    return _mm_cmpeq_epi16(_mm_and_si128(v, lines), pattern);
  };
  // 32 samples per round; only a round that holds a change is looked at closely.
  while (i + 32 <= count) {
    const __m128i all = _mm_and_si128(_mm_and_si128(equal(i), equal(i + 8)),
                                      _mm_and_si128(equal(i + 16), equal(i + 24)));
    // All 16 mask bits set means all 32 samples match. Otherwise i stays put and the loop below
    // finds the change within this round.
    if (_mm_movemask_epi8(all) != 0xffff) break;
    i += 32;
  }
  while (i + 8 <= count) {
    // The mask has two bits per sample, hence the division: if sample 5 is the first to differ,
    // bit 10 is the lowest set, and 10 / 2 = 5.
    const unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(equal(i))) & 0xffffu;
    if (differ != 0) return i + std::countr_zero(differ) / 2;
    i += 8;
  }
  return find_change_scalar(words, i, count, level);
}
#else
// change_scanner names every scanner, so both vector names need a definition here too.
std::size_t find_change_sse2(const unsigned char* words, std::size_t i, std::size_t count,
                             unsigned level) {
  return find_change_portable(words, i, count, level);
}
std::size_t find_change_avx2(const unsigned char* words, std::size_t i, std::size_t count,
                             unsigned level) {
  return find_change_portable(words, i, count, level);
}
#endif

// AVX2 depends on the CPU at hand, so it is asked for at run time.
bool scan_path_available(ScanPath path) {
  switch (path) {
    case ScanPath::Portable:
      return true;
#if defined(I2C_HAVE_X86_VECTORS)
    case ScanPath::Sse2:
      return true;
    case ScanPath::Avx2:
      return platform::cpu_has_avx2();
#else
    default:
      return false;
#endif
  }
  return false;
}

ScanPath best_scan_path() {
  if (scan_path_available(ScanPath::Avx2)) return ScanPath::Avx2;
  if (scan_path_available(ScanPath::Sse2)) return ScanPath::Sse2;
  return ScanPath::Portable;
}

// An unavailable path is replaced by the best one rather than refused, so the caller always gets a
// scanner this CPU can run.
ChangeScanFn change_scanner(ScanPath path) {
  if (!scan_path_available(path)) path = best_scan_path();
  switch (path) {
    case ScanPath::Avx2:
      return find_change_avx2;
    case ScanPath::Sse2:
      return find_change_sse2;
    case ScanPath::Portable:
      break;
  }
  return find_change_portable;
}

}  // namespace i2c
