/*
 * Makes captures from a seed, either as raw runs of line levels or as transfers put together by a
 * CaptureBuilder. The choices are drawn in a fixed order from one generator, so adding or moving a
 * draw changes what follows it for every seed. Plain remainders are used because the standard
 * fixes the output of mt19937 but not that of its distributions.
 */
#include "support/random_capture.h"

#include <random>
#include <vector>

#include "support/capture_builder.h"

namespace i2c::testing {

std::string random_levels_capture(std::uint32_t seed, std::size_t samples) {
  std::mt19937 rng(seed);
  std::vector<std::uint16_t> words;
  words.reserve(samples);
  // From 1 to 200, drawn once per capture, so some captures change levels nearly every sample and
  // others seldom.
  const unsigned longest_run = 1u + static_cast<unsigned>(rng() % 200u);
  while (words.size() < samples) {
    const auto levels = static_cast<std::uint16_t>(rng() & 3u);
    // The size check cuts the last run short, so the capture has exactly `samples` words.
    for (unsigned n = 1 + static_cast<unsigned>(rng() % longest_run);
         n > 0 && words.size() < samples; --n) {
      words.push_back(static_cast<std::uint16_t>(levels | (rng() & 0xfffcu)));
    }
  }
  return to_file_bytes(words);
}

std::string random_traffic_capture(std::uint32_t seed, int transfers) {
  std::mt19937 rng(seed);
  CaptureBuilder b(3 + static_cast<int>(rng() % 60));
  b.with_noise(seed ^ 0x9e3779b9u).with_jitter(seed + 1, static_cast<int>(rng() % 4));
  auto chance = [&](unsigned percent) { return rng() % 100u < percent; };
  auto any_byte = [&] { return static_cast<std::uint8_t>(rng()); };
  b.idle(1 + static_cast<int>(rng() % 50));
  for (int t = 0; t < transfers; ++t) {
    b.start();
    for (int part = 0, parts = 1 + static_cast<int>(rng() % 3); part < parts; ++part) {
      if (part > 0) b.start();  // repeated START
      // Bit 0 is clear either way, so the next line alone picks the direction: 0xa0 to write or
      // 0xa1 to read.
      const std::uint8_t device = static_cast<std::uint8_t>(chance(50) ? 0xa0 : any_byte() & 0xfe);
      b.byte(static_cast<std::uint8_t>(device | (chance(50) ? 1 : 0))).bit(chance(10));
      for (int n = static_cast<int>(rng() % 6); n > 0; --n) b.byte(any_byte()).bit(chance(30));
      if (chance(15)) {
        // At most 7 bits, so this never completes a byte.
        for (int n = static_cast<int>(rng() % 8); n > 0; --n) b.bit(chance(50));  // cut short
      }
      if (chance(10)) {
        // A one-sample glitch on one line while the clock is low.
        const bool on_scl = chance(50);
        b.levels(on_scl, !on_scl && chance(50));
      }
    }
    b.stop();
    if (chance(70)) b.idle(1 + static_cast<int>(rng() % 100));
  }
  return b.file_bytes();
}

}  // namespace i2c::testing
