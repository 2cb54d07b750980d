// A sample rate that must be a whole number of hertz, for work that counts samples exactly:
// "12.5M" is 12500000 Hz, "12.5" is refused.
#pragma once

#include <cstdint>
#include <string_view>

namespace i2c::tool {

// As rate_from_text reads rates; a text that is no rate, or no whole number of Hz, or more than
// 10^15 Hz, is a usage error naming `option`.
std::uint64_t parse_whole_rate(std::string_view text, std::string_view option = "--samplerate");

}  // namespace i2c::tool
