// libFuzzer target: the decoder and its outputs must give the reference walker's bytes for any
// capture, in both ROM modes, on every scan path and for any split into pieces, cut at every cut
// point, and decoded on several threads.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/decode_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the split and the output block; the rest is the capture.
  const std::size_t piece = data[0] & 0x3f;
  const std::size_t block = std::size_t{1} << (data[0] >> 6) * 4;
  const std::string capture(reinterpret_cast<const char*>(data + 1), size - 1);
  for (bool rom : {false, true}) {
    const auto expected = i2c::testing::decode_with_reference(capture, rom);
    for (auto path : {i2c::ScanPath::Portable, i2c::ScanPath::Sse2}) {
      if (!i2c::scan_path_available(path)) continue;
      if (i2c::testing::decode_with_product(capture, rom, path, piece, block) != expected)
        std::abort();
    }
    auto same_files = [&](const i2c::testing::DecodedBytes& got) {
      return got.console == expected.console && got.control == expected.control &&
             got.image == expected.image;
    };
    if (!same_files(i2c::testing::decode_cut_at_every_cut_point(capture, rom, 16 + piece)))
      std::abort();
    i2c::testing::ParallelSetup setup;
    setup.threads = 1 + data[0] % 4;
    setup.slice_bytes = 2 * (1 + piece);
    setup.slices_per_block = 1 + (data[0] >> 6);
    setup.chunk_events = 16 + piece;
    if (!same_files(i2c::testing::decode_in_parallel(capture, rom, setup))) std::abort();
  }
  return 0;
}
