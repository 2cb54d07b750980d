// Synthesized captures for the benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace i2c::bench {

// Random reads of a serial memory back to back with idle gaps, `samples_per_bit` samples per
// bit, noise in bits 2 to 15, until the capture holds at least `bytes` bytes.
std::string traffic_capture(std::size_t bytes, int samples_per_bit);
// New random line levels in every sample: an edge in about three samples of eight, denser than
// any bus traffic, with noise in bits 2 to 15.
std::string random_levels_capture(std::size_t bytes);

}  // namespace i2c::bench
