// The decoder with its change scans and its outputs against the plain per-sample walker, on many
// seeded random captures: every byte of console, control file and image must agree.
#include <gtest/gtest.h>

#include <string>

#include "decode/change_scan.h"
#include "support/decode_harness.h"
#include "support/random_capture.h"

namespace i2c::testing {
namespace {

// Paths the CPU lacks are skipped where this list is used, so a run on an older CPU passes with
// fewer comparisons.
constexpr ScanPath kPaths[] = {ScanPath::Portable, ScanPath::Sse2, ScanPath::Avx2};

// The reference is decoded once for each ROM mode and compared with each available path and piece
// size. A failing ASSERT leaves this function only, so the calling test goes on to its next seed.
void expect_same_as_reference(const std::string& capture, std::uint32_t seed) {
  for (bool rom : {false, true}) {
    const DecodedBytes expected = decode_with_reference(capture, rom);
    for (ScanPath path : kPaths) {
      if (!scan_path_available(path)) continue;
      // The last size varies with the seed from 1 to 97: seed 150 gives 1 + 53 = 54.
      for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7},
                                std::size_t{1 + seed % 97}}) {
        // Piece size 1 is paired with a tiny block of 5, which makes the output cross block
        // borders often; other sizes use 1048576.
        const std::size_t block = piece == 1 ? 5 : std::size_t{1} << 20;
        const DecodedBytes got = decode_with_product(capture, rom, path, piece, block);
        ASSERT_EQ(got, expected) << "seed " << seed << " rom " << rom << " path "
                                 << static_cast<int>(path) << " piece " << piece;
      }
    }
  }
}

TEST(Differential, RandomLineLevels) {
  // The size argument runs from 3037 to 8550, so captures end at many different offsets.
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    expect_same_as_reference(random_levels_capture(seed, 3000 + seed * 37), seed);
  }
}

TEST(Differential, SynthesizedTrafficWithJitterGlitchesAndNoise) {
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    const std::string capture = random_traffic_capture(seed, 1 + static_cast<int>(seed % 12));
    // Guards against a comparison of two empty results, which would pass without testing the
    // decoder.
    ASSERT_FALSE(decode_with_reference(capture, false).control.empty()) << seed;
    expect_same_as_reference(capture, seed);
  }
}

TEST(Differential, ScanPathsAgreeOnEveryChangePosition) {
  // Every position of a single change, near both ends of the vector widths.
  for (std::size_t length = 1; length < 200; ++length) {
    // A change equal to length stands for no change at all.
    for (std::size_t change = 0; change <= length; ++change) {
      std::string words(2 * length, '\0');
      for (std::size_t i = 0; i < length; ++i) {
        // The low byte goes from 0x5d to 0x5e, so the two line bits turn from 01 to 10. The other
        // bits are set but constant: a scanner that compared them with the level 1 would stop at
        // once.
        words[2 * i] = static_cast<char>((i >= change ? 2 : 1) | 0x5c);
        words[2 * i + 1] = static_cast<char>(0xff);
      }
      const auto* w = reinterpret_cast<const unsigned char*>(words.data());
      for (ScanPath path : kPaths) {
        if (!scan_path_available(path)) continue;
        // The start must not lie past the change, since the scan would then stop at the start
        // itself. Starting at 1 to 3 shifts the vector loads.
        for (std::size_t from = 0; from <= std::min(change, std::size_t{3}); ++from) {
          ASSERT_EQ(change_scanner(path)(w, from, length, 1), change == length ? length : change)
              << "path " << static_cast<int>(path) << " length " << length;
        }
      }
    }
  }
}

}  // namespace
}  // namespace i2c::testing
