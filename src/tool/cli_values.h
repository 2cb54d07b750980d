// Values given on the command line: sample rates, bus addresses and plain numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace i2c::tool {

// A sample rate in Hz: a number with an optional unit, "8000000", "8M", "8MHz", "250k",
// "1.5 MHz", "4 MHz" (as sigrok writes it). Returns 0 when the text is not such a rate.
double rate_from_text(std::string_view text);
// The same for a command-line option: a bad or non-positive rate is a usage error naming it.
double parse_rate(std::string_view text, std::string_view option = "--samplerate");
// "8 MHz", "250 kHz", "1.5 MHz", "12345 Hz": for summaries.
std::string rate_to_text(double hz);

// A 7-bit device address given as "0x50" or "80". Outside 0x08..0x77 it is refused with the hint
// that an 8-bit address byte such as 0xA0 is the 7-bit address shifted left by one.
unsigned parse_address7(std::string_view text, std::string_view option);

// A non-negative integer given in decimal or as 0x hex, at most `max`.
std::uint64_t parse_number(std::string_view text, std::string_view option, std::uint64_t max);

}  // namespace i2c::tool
