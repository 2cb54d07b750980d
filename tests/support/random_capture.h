// Seeded random captures for comparing the decoder with the reference walker.
#pragma once

#include <cstdint>
#include <string>

namespace i2c::testing {

// Random line levels held for random lengths, noise in bits 2 to 15.
std::string random_levels_capture(std::uint32_t seed, std::size_t samples);
// Bus traffic with jittered timing, occasional one-sample glitches on either line, idle gaps,
// repeated STARTs, NACKs, cut-off bytes and noise in bits 2 to 15.
std::string random_traffic_capture(std::uint32_t seed, int transfers);

}  // namespace i2c::testing
