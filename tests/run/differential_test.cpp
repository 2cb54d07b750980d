// The decoder with its change scans and its outputs against the plain per-sample walker, on many
// seeded random captures: every byte of console, control file and image must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decode/edge_scan.h"
#include "support/decode_harness.h"
#include "support/random_capture.h"

namespace i2c::testing {
namespace {

constexpr ScanPath kPaths[] = {ScanPath::Portable, ScanPath::Sse2};

void expect_same_as_reference(const std::string& capture, std::uint32_t seed) {
  for (bool rom : {false, true}) {
    const DecodedBytes expected = decode_with_reference(capture, rom);
    for (ScanPath path : kPaths) {
      if (!scan_path_available(path)) continue;
      for (std::size_t piece :
           {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1 + seed % 97}}) {
        const std::size_t block = piece == 1 ? 5 : std::size_t{1} << 20;
        const DecodedBytes got = decode_with_product(capture, rom, path, piece, block);
        ASSERT_EQ(got, expected) << "seed " << seed << " rom " << rom << " path "
                                 << static_cast<int>(path) << " piece " << piece;
      }
    }
  }
}

TEST(Differential, RandomLineLevels) {
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    expect_same_as_reference(random_levels_capture(seed, 3000 + seed * 37), seed);
  }
}

TEST(Differential, SynthesizedTrafficWithJitterGlitchesAndNoise) {
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    const std::string capture = random_traffic_capture(seed, 1 + static_cast<int>(seed % 12));
    ASSERT_FALSE(decode_with_reference(capture, false).control.empty()) << seed;
    expect_same_as_reference(capture, seed);
  }
}

TEST(Differential, PieceBoundaryAtEveryPositionOfAShortCapture) {
  // Pieces of every size: the first boundary falls on every sample in turn, and the events keep
  // their indices from the capture's first sample.
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    std::string capture = random_traffic_capture(seed, 3);
    capture.resize(std::min<std::size_t>(capture.size(), 2 * 400));
    for (bool rom : {false, true}) {
      const DecodedBytes expected = decode_with_reference(capture, rom);
      ASSERT_FALSE(expected.offered.empty()) << seed;
      for (ScanPath path : kPaths) {
        if (!scan_path_available(path)) continue;
        for (std::size_t piece = 1; piece <= capture.size() / 2; ++piece) {
          ASSERT_EQ(decode_with_product(capture, rom, path, piece), expected)
              << "seed " << seed << " rom " << rom << " path " << static_cast<int>(path)
              << " piece " << piece;
        }
      }
    }
  }
}

TEST(Differential, ScanPathsCollectTheSameEdges) {
  std::vector<std::uint32_t> expected(kEdgeSpan);
  std::vector<std::uint32_t> got(kEdgeOffsetsRoom);
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    const std::string capture = random_levels_capture(seed, 300 + seed * 41);
    const auto* w = reinterpret_cast<const unsigned char*>(capture.data());
    const std::size_t count = capture.size() / 2;
    for (std::size_t from = 1; from < count; from += 1 + seed % 13) {
      for (std::size_t to : {from, from + 1, from + 63, from + 64, from + 65, count}) {
        to = std::min(to, count);
        std::size_t n = 0;
        for (std::size_t i = from; i < to; ++i) {
          if (is_edge(w[2 * i] & 3u, w[2 * i - 2] & 3u)) {
            expected[n++] = static_cast<std::uint32_t>(i - from);
          }
        }
        for (ScanPath path : kPaths) {
          if (!scan_path_available(path)) continue;
          const std::size_t m = edge_collector(path)(w, from, to, got.data());
          ASSERT_EQ(
              std::vector<std::uint32_t>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(m)),
              std::vector<std::uint32_t>(expected.begin(),
                                         expected.begin() + static_cast<std::ptrdiff_t>(n)))
              << "seed " << seed << " path " << static_cast<int>(path) << " from " << from << " to "
              << to;
        }
      }
    }
  }
}

TEST(Differential, LongCaptureAcrossManyEdgeSpans) {
  // Traffic spread over several spans of the edge collector, pieces cut anywhere.
  std::string capture;
  for (std::uint32_t seed = 1; capture.size() < 6 * 2 * kEdgeSpan; ++seed) {
    capture += random_traffic_capture(seed, 20);
  }
  const DecodedBytes expected = decode_with_reference(capture, true);
  for (ScanPath path : kPaths) {
    if (!scan_path_available(path)) continue;
    for (std::size_t piece : {std::size_t{0}, kEdgeSpan - 1, kEdgeSpan + 1, std::size_t{12345}}) {
      ASSERT_EQ(decode_with_product(capture, true, path, piece), expected)
          << "path " << static_cast<int>(path) << " piece " << piece;
    }
  }
}

// What a run leaves behind: the outputs, without the events noted along the way.
void expect_same_files(const DecodedBytes& got, const DecodedBytes& expected, const char* how,
                       std::uint32_t seed, bool rom) {
  ASSERT_EQ(got.console, expected.console) << how << " seed " << seed << " rom " << rom;
  ASSERT_EQ(got.control, expected.control) << how << " seed " << seed << " rom " << rom;
  ASSERT_EQ(got.image, expected.image) << how << " seed " << seed << " rom " << rom;
}

// Cut at every cut point, every part decoded apart from the others, the outputs must still be
// those of one walk; and so must the parallel decode, with few and many threads, small blocks and
// a pool of chunks so small that workers wait for the places of their pieces.
void expect_same_when_cut(const std::string& capture, std::uint32_t seed) {
  for (bool rom : {false, true}) {
    const DecodedBytes expected = decode_with_reference(capture, rom);
    for (std::size_t chunk : {std::size_t{16}, std::size_t{40}, std::size_t{1} << 16}) {
      expect_same_files(decode_cut_at_every_cut_point(capture, rom, chunk), expected,
                        "cut at every cut point", seed, rom);
    }
    for (unsigned threads : {1u, 2u, 5u}) {
      ParallelSetup setup;
      setup.threads = threads;
      setup.slice_bytes = 2 * (1 + seed % 40);
      setup.slices_per_block = 1 + seed % 5;
      setup.chunk_events = 16 + seed % 50;
      // Files at places, streams in order, or a control file at places beside a console in
      // order (a pipe).
      const std::uint32_t outputs = (seed + threads) % 3;
      setup.console_placed = outputs == 1;
      setup.control_placed = outputs != 0;
      bool read_all = false;
      expect_same_files(decode_in_parallel(capture, rom, setup, &read_all), expected, "parallel",
                        seed, rom);
      ASSERT_TRUE(read_all);
    }
  }
}

TEST(Differential, CutAtEveryCutPointAndDecodedInParallel) {
  for (std::uint32_t seed = 1; seed <= 120; ++seed) {
    expect_same_when_cut(random_traffic_capture(seed, 1 + static_cast<int>(seed % 30)), seed);
    expect_same_when_cut(random_levels_capture(seed, 2000 + seed * 29), seed);
  }
}

TEST(Differential, ParallelDecodeStopsWhereAReadFails) {
  // A read that fails, anywhere: the outputs hold exactly what a walk over the pieces before it
  // gives, as a sequential run's do.
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    const std::string capture = random_traffic_capture(seed, 12);
    ParallelSetup setup;
    setup.threads = 3;
    setup.slice_bytes = 2 * (3 + seed * 7);
    setup.slices_per_block = 1 + seed % 3;
    setup.chunk_events = 32;
    const std::int64_t pieces =
        static_cast<std::int64_t>((capture.size() + setup.slice_bytes - 1) / setup.slice_bytes);
    for (bool rom : {false, true}) {
      for (std::int64_t failing = 0; failing < pieces; failing += 1 + failing / 4) {
        setup.unreadable_from = failing;
        setup.console_placed = failing % 3 == 1;
        setup.control_placed = failing % 3 != 0;
        const DecodedBytes expected = decode_with_reference(
            capture.substr(0, static_cast<std::size_t>(failing) * setup.slice_bytes), rom);
        bool read_all = true;
        const DecodedBytes got = decode_in_parallel(capture, rom, setup, &read_all);
        ASSERT_FALSE(read_all) << "seed " << seed << " failing " << failing;
        expect_same_files(got, expected, "read failure", seed, rom);
      }
    }
  }
}

}  // namespace
}  // namespace i2c::testing
