/*
 * Builds benchmark inputs in memory from generators with fixed seeds, so that repeated runs
 * measure the same bytes.
 */
#include "captures.h"

#include <cstdint>
#include <cstring>
#include <random>

#include "support/capture_builder.h"

namespace i2c::bench {

std::string traffic_capture(std::size_t bytes, int samples_per_bit) {
  std::mt19937 rng(42);
  testing::CaptureBuilder b(samples_per_bit);
  b.with_noise(1).idle(samples_per_bit);
  // Each sample takes two bytes; the last read usually overshoots the request, and the resize
  // below cuts it off.
  while (b.size() * 2 < bytes) {
    std::vector<std::uint8_t> data(1 + rng() % 16);
    for (auto& d : data) d = static_cast<std::uint8_t>(rng());
    b.random_read(0xa0, static_cast<std::uint8_t>(rng()), data).idle(samples_per_bit * 4);
  }
  std::string file = b.file_bytes();
  file.resize(bytes);
  return file;
}

std::string random_levels_capture(std::size_t bytes) {
  std::mt19937_64 rng(7);
  std::string file(bytes, '\0');
  // A tail shorter than eight bytes stays zero.
  for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
    const std::uint64_t w = rng();
    std::memcpy(file.data() + i, &w, 8);
  }
  return file;
}

}  // namespace i2c::bench
