#include "tool/whole_rate.h"

#include <cctype>
#include <string>

#include "tool/cli_values.h"
#include "tool/tool_error.h"

namespace i2c::tool {

std::uint64_t parse_whole_rate(std::string_view text, std::string_view option) {
  parse_rate(text, option);  // the same refusal as elsewhere for what is no rate at all
  std::string_view rest = text;
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) {
    rest.remove_prefix(1);
  }
  std::string digits;  // the number's digits, the decimal point left out
  int fraction = -1;   // digits after the point, when there is one
  while (!rest.empty() && (std::isdigit(static_cast<unsigned char>(rest.front())) ||
                           (rest.front() == '.' && fraction < 0))) {
    if (rest.front() == '.') {
      fraction = 0;
    } else {
      digits += rest.front();
      if (fraction >= 0) ++fraction;
    }
    rest.remove_prefix(1);
  }
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) {
    rest.remove_prefix(1);
  }
  // rate_from_text accepted the unit: only its first letter tells the power of ten.
  int exponent = 0;
  if (!rest.empty() && rest.size() != 2) {
    switch (rest.front()) {
      case 'k':
      case 'K':
        exponent = 3;
        break;
      case 'm':
      case 'M':
        exponent = 6;
        break;
      case 'g':
      case 'G':
        exponent = 9;
        break;
      default:
        break;
    }
  }
  if (fraction < 0) fraction = 0;
  // value = digits × 10^(exponent - fraction)
  while (fraction > exponent) {
    if (digits.empty() || digits.back() != '0') {
      throw bad_usage(std::string(option) + ": \"" + std::string(text) +
                      "\" is no whole number of Hz; give the rate in whole hertz");
    }
    digits.pop_back();
    --fraction;
  }
  digits.append(static_cast<std::size_t>(exponent - fraction), '0');
  const auto first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;  // parse_rate refused 0 already
  if (digits.size() - first > 16 || std::stoull(digits.substr(first)) > 1'000'000'000'000'000ull) {
    throw bad_usage(std::string(option) + ": \"" + std::string(text) +
                    "\" is more than 10^15 Hz; is the sample rate right?");
  }
  return std::stoull(digits.substr(first));
}

}  // namespace i2c::tool
