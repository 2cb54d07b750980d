#include "captures.h"

#include <random>

#include "support/capture_builder.h"

namespace i2c::bench {

std::string traffic_capture(std::size_t bytes, int samples_per_bit) {
  std::mt19937 rng(42);
  testing::CaptureBuilder b(samples_per_bit);
  b.with_noise(1).idle(samples_per_bit);
  while (b.size() * 2 < bytes) {
    std::vector<std::uint8_t> data(1 + rng() % 16);
    for (auto& d : data) d = static_cast<std::uint8_t>(rng());
    b.random_read(0xa0, static_cast<std::uint8_t>(rng()), data).idle(samples_per_bit * 4);
  }
  std::string file = b.file_bytes();
  file.resize(bytes);
  return file;
}

}  // namespace i2c::bench
