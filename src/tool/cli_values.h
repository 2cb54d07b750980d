// Values given on the command line: sample rates, bus addresses, places in a capture and plain
// numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "capture/sample_window.h"
#include "capture/text/text_values.h"

namespace CLI {
class App;
}

namespace i2c::tool {

// Rates are read and shown as capture files have them.
using capture::rate_from_text;
using capture::rate_to_text;

// A sample rate given on the command line, the one reading of it every subcommand makes: blanks
// (spaces, tabs) at either end are left out, as scripts easily give them; anything else that is
// not a rate (a comma, a sign, a line end), or a rate of 0 or above 10^15 Hz, is a usage error
// naming the option.
capture::RateValue parse_rate(std::string_view text, std::string_view option = "--samplerate");
// The rate as a whole number of Hz, for work that counts samples exactly ("12.5M" is 12500000
// Hz); a rate that is none ("12.5") is a usage error naming the option and its `text`.
std::uint64_t whole_rate(const capture::RateValue& rate, std::string_view text,
                         std::string_view option = "--samplerate");

// A 7-bit device address given as "0x50" or "80". Outside 0x08..0x77 (0x00..0x7F with `reserved`:
// SMBus devices such as the MLX90614 answer at 0x00 too) it is refused with the hint that an
// 8-bit address byte such as 0xA0 is the 7-bit address shifted left by one.
unsigned parse_address7(std::string_view text, std::string_view option, bool reserved = false);

// A bound of a window of time (--from, --to): "#123456", a sample index, or a time from the
// capture's first sample with its unit: "2s", "1.5ms", "250us", "40 ns".
capture::WindowBound parse_window_bound(std::string_view text, std::string_view option);

// A non-negative integer given in decimal or as 0x hex, at most `max`; white space at either end
// is left out.
std::uint64_t parse_number(std::string_view text, std::string_view option, std::uint64_t max);
// The same, from `least` to `most`: a size or a count ("--unitsize 1", "--threads 4").
unsigned parse_count(std::string_view text, std::string_view option, unsigned least, unsigned most);

// Whether the help of `command` (--help, -h) was asked for on the command line.
bool help_asked(const CLI::App& command);

// `parse`, which reads an option's value as the command line is parsed, unless the help of
// `command` was asked for: then the help is shown whatever the values beside it.
template <typename Value>
std::function<void(const Value&)> unless_help(const CLI::App& command,
                                              std::function<void(const Value&)> parse) {
  return [&command, parse = std::move(parse)](const Value& value) {
    if (!help_asked(command)) parse(value);
  };
}

}  // namespace i2c::tool
