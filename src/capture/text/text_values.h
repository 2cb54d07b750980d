// Values written as text, the way capture files and command lines give them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace i2c::capture {

// Without the white space at either end.
std::string_view trim(std::string_view text);
// The text with its ASCII letters in upper or lower case.
std::string upper(std::string_view text);
std::string lower(std::string_view text);
// ASCII letters compared without their case.
bool equals_ignoring_case(std::string_view a, std::string_view b);

// Decimal, or hexadecimal after 0x; the whole text (spaces aside) must be the number.
bool read_integer(std::string_view text, std::uint64_t& value);

// A sample rate read exactly from its text: in Hz, and as a whole number of Hz when it is one (up
// to 10^18).
struct RateValue {
  double hz = 0;
  std::optional<std::uint64_t> whole;
};
// The text as a sample rate and nothing else, no white space at either end: a number (digits, an
// optional decimal point, an optional exponent: "8e6") with an optional unit after it, blanks
// between them allowed: "8000000", "8M", "8MHz", "250k", "1.5 MHz", "4 MHz" (as sigrok writes it).
// Nothing when it is not such a rate, or not above 0.
std::optional<RateValue> read_rate(std::string_view text);
// read_rate of the text without the white space at its ends, in Hz; 0 when it is not a rate.
double rate_from_text(std::string_view text);
// "8 MHz", "250 kHz", "1.5 MHz", "12345 Hz": for summaries.
std::string rate_to_text(double hz);

// "1 byte", "2 bytes": the count and the word that goes with it.
std::string count_of(std::uint64_t n, std::string_view one, std::string_view many);
// Lower-case hexadecimal digits, at least `width` of them ("0a", "04034b50").
std::string hex_digits(std::uint64_t value, int width = 1);

}  // namespace i2c::capture
