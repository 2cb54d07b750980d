/*
 * Turns text into numbers and numbers into text, with the trimming and case folding that this
 * needs. A rate is gathered as a digit string and a power of ten, so that the decimal point,
 * exponent and unit only shift the power and the text is rounded to a double once. The functions
 * share no state, and malformed text shows in the result, not as an exception. trim returns a view
 * into the caller's text, which must outlive it.
 */
#include "capture/text/text_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace i2c::capture {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string upper(std::string_view text) {
  std::string s(text);
  // toupper is undefined for negative values other than EOF, which a byte above 127 becomes where
  // char is signed.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string lower(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// from_chars takes no plus sign, and no minus for an unsigned value, so signed text fails. On
// failure value may already be changed: "12x" stores 12 before the end check refuses it.
bool read_integer(std::string_view text, std::uint64_t& value) {
  text = trim(text);
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc{} && end == text.data() + text.size();
}

std::optional<RateValue> read_rate(std::string_view text) {
  const auto digit = [&](std::size_t at) {
    return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0;
  };
  // The number as its digits and a power of ten: digits × 10^power.
  std::string digits;
  long power = 0;
  std::size_t at = 0;
  for (; digit(at); ++at) digits += text[at];
  if (at < text.size() && text[at] == '.') {
    for (++at; digit(at); ++at) {
      digits += text[at];
      --power;
    }
  }
  if (digits.empty()) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    if (!digit(at)) return std::nullopt;
    long exponent = 0;
    // Capped so that a long run of exponent digits cannot overflow.
    for (; digit(at); ++at) exponent = std::min(exponent * 10 + (text[at] - '0'), 100000L);
    // "1.5e3" has digits 15 and power -1, which becomes 2 here: 15 × 10^2 = 1500.
    power += negative ? -exponent : exponent;
  }
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  std::string_view unit = text.substr(at);
  // A prefix counts only alone or before hz, so "8 kb" keeps its k and is refused below.
  if (!unit.empty() && (unit.size() == 1 || equals_ignoring_case(unit.substr(1), "hz"))) {
    switch (unit[0]) {
      case 'k':
      case 'K':
        power += 3;
        unit.remove_prefix(1);
        break;
      case 'm':  // no sample rate is given in millihertz
      case 'M':
        power += 6;
        unit.remove_prefix(1);
        break;
      case 'g':
      case 'G':
        power += 9;
        unit.remove_prefix(1);
        break;
      default:
        break;
    }
  }
  if (!unit.empty() && !equals_ignoring_case(unit, "hz")) return std::nullopt;

  RateValue rate;
  rate.hz = std::strtod((digits + "e" + std::to_string(power)).c_str(), nullptr);
  if (!std::isfinite(rate.hz) || !(rate.hz > 0)) return std::nullopt;
  // Whole when the digits after the point are zeros: they go, and so do leading zeros.
  while (power < 0 && !digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++power;
  }
  const auto first = digits.find_first_not_of('0');
  // Up to 18 digits fit in 64 bits, so stoull cannot overflow. "1.5 MHz" has digits 15 and power
  // 5, giving 1500000; "1.5" keeps power -1 and leaves whole empty.
  if (power >= 0 && first != std::string::npos &&
      digits.size() - first + static_cast<std::size_t>(power) <= 18) {
    rate.whole =
        std::stoull(digits.substr(first) + std::string(static_cast<std::size_t>(power), '0'));
  }
  return rate;
}

double rate_from_text(std::string_view text) {
  const auto rate = read_rate(trim(text));
  // 0 is free to mean failure, since read_rate refuses a rate of 0.
  return rate ? rate->hz : 0;
}

std::string rate_to_text(double hz) {
  const char* unit = "Hz";
  double value = hz;
  if (hz >= 1e9) {
    value = hz / 1e9;
    unit = "GHz";
  } else if (hz >= 1e6) {
    value = hz / 1e6;
    unit = "MHz";
  } else if (hz >= 1e3) {
    value = hz / 1e3;
    unit = "kHz";
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.9g %s", value, unit);
  return text;
}

std::string count_of(std::uint64_t n, std::string_view one, std::string_view many) {
  std::string s = std::to_string(n);
  s += ' ';
  s += n == 1 ? one : many;
  return s;
}

std::string hex_digits(std::uint64_t value, int width) {
  char text[24];
  // Room for the 16 digits of the largest value; snprintf cuts a width above 23 to 23 characters.
  std::snprintf(text, sizeof text, "%0*llx", width, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace i2c::capture
