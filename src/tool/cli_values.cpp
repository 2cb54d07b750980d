/*
 * Turns the text of command line options into checked values: rates, 7-bit addresses, window
 * bounds and plain numbers. The parsers keep no state between calls; each returns a value within
 * its limits or throws the usage error made by bad_usage, whose message starts with the option's
 * name and shows the text as given. A rate may take two steps, parse_rate and then whole_rate on
 * its result, while parse_count builds on parse_number.
 */
#include "tool/cli_values.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "capture/text/text_values.h"
#include "tool/tool_error.h"

namespace i2c::tool {

using capture::rate_from_text;
using capture::read_integer;

namespace {

// The text as typed, in double quotes, a line end or another control character shown as an
// escape so that the message stays on one line.
std::string typed(std::string_view text) {
  std::string q = "\"";
  for (const char c : text) {
    if (c == '\n') {
      q += "\\n";
    } else if (c == '\r') {
      q += "\\r";
    } else if (c == '\t') {
      // The cast keeps bytes from 0x80 up, such as those of UTF-8 text, out of this branch where
      // char is signed; they are copied as they are.
      q += "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(c));
      q += code;
    } else {
      q += c;
    }
  }
  return q + "\"";
}

}  // namespace

capture::RateValue parse_rate(std::string_view text, std::string_view option) {
  // Only this view is trimmed; the messages below quote `text`, so the blanks show there as they
  // were typed.
  std::string_view rate = text;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!rate.empty() && blank(rate.front())) rate.remove_prefix(1);
  while (!rate.empty() && blank(rate.back())) rate.remove_suffix(1);
  const std::optional<capture::RateValue> read = capture::read_rate(rate);
  if (!read) {
    throw bad_usage(std::string(option) + ": " + typed(text) +
                    " is not a sample rate (examples: 8000000, 8M, 8MHz, 8e6, 250k, 1.5 MHz)");
  }
  // Exactly 10^15 Hz still passes.
  if (read->hz > 1e15) {
    throw bad_usage(std::string(option) + ": " + typed(text) +
                    " is more than 10^15 Hz; is the sample rate right?");
  }
  return *read;
}

std::uint64_t whole_rate(const capture::RateValue& rate, std::string_view text,
                         std::string_view option) {
  // `text` serves only the message; the decision rests on what was read into `rate`.
  if (!rate.whole) {
    throw bad_usage(std::string(option) + ": " + typed(text) +
                    " is no whole number of Hz; give the rate in whole hertz");
  }
  return *rate.whole;
}

unsigned parse_address7(std::string_view text, std::string_view option, bool reserved) {
  std::uint64_t value = 0;
  if (!read_integer(text, value)) {
    throw bad_usage(std::string(option) + ": \"" + std::string(text) +
                    "\" is not an address (give the 7-bit address, such as 0x50 or 80)");
  }
  // Both bounds are allowed values, so 0x77 passes and 0x78 needs `reserved`.
  const std::uint64_t lowest = reserved ? 0x00 : 0x08;
  const std::uint64_t highest = reserved ? 0x7F : 0x77;
  if (value < lowest || value > highest) {
    char hint[200];
    // A value that fits a byte but not 7 bits gets a hint worked out from itself: 0xA0 >> 1 gives
    // 0x50. Others out of range, such as 0x05 or 0x100, get the fixed example.
    if (value >= 0x80 && value <= 0xff) {
      std::snprintf(hint, sizeof hint,
                    "; an 8-bit address byte such as 0x%02X is the 7-bit address 0x%02X shifted "
                    "left by one",
                    static_cast<unsigned>(value), static_cast<unsigned>(value >> 1));
    } else {
      std::snprintf(hint, sizeof hint,
                    "; an 8-bit address byte such as 0xA0 is the 7-bit address 0x50 shifted left "
                    "by one");
    }
    throw bad_usage(std::string(option) + ": " + std::string(text) +
                    (reserved ? " is beyond the 7-bit addresses 0x00..0x7F"
                              : " is outside the 7-bit device addresses 0x08..0x77") +
                    hint);
  }
  return static_cast<unsigned>(value);
}

capture::WindowBound parse_window_bound(std::string_view text, std::string_view option) {
  capture::WindowBound b;
  b.text = std::string(text);
  // Returns the error rather than throwing it, so that each `throw` stands where the parsing ends.
  const auto refuse = [&](const std::string& why) {
    return bad_usage(std::string(option) + ": \"" + std::string(text) + "\" " + why +
                     " (examples: 2s, 1.5ms, 250us, #123456 for a sample index)");
  };
  if (!text.empty() && text[0] == '#') {
    std::uint64_t sample = 0;
    const char* end = text.data() + text.size();
    // Reading starts after the '#' and must use up the text: "#12x" stops at the 'x' and is
    // refused, as are a sign, a blank and an index beyond 64 bits.
    const auto r = std::from_chars(text.data() + 1, end, sample);
    if (text.size() == 1 || r.ec != std::errc() || r.ptr != end) {
      throw refuse("is not a sample index");
    }
    b.sample = sample;
    return b;
  }
  double value = 0;
  const char* end = text.data() + text.size();
  // Stops at the first character that is no part of the number: "1.5ms" gives 1.5 and leaves "ms"
  // for the unit.
  const auto r = std::from_chars(text.data(), end, value);
  // from_chars also reads "nan" and "inf": the negated comparison refuses the first, since NaN
  // compares false with everything, and isfinite the second.
  if (r.ec != std::errc() || r.ptr == text.data() || !(value >= 0) || !std::isfinite(value)) {
    throw refuse("is not a time");
  }
  std::string_view unit(r.ptr, static_cast<std::size_t>(end - r.ptr));
  while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
  struct Unit {
    std::string_view name;
    double scale;
  };
  static constexpr Unit kUnits[] = {{"s", 1}, {"ms", 1e-3}, {"us", 1e-6}, {"ns", 1e-9}};
  for (const Unit& u : kUnits) {
    // The match is exact, so "MS" or a blank after the unit is refused. For "250us" the scale
    // gives 250 * 1e-6 = 0.00025 seconds.
    if (unit == u.name) {
      b.seconds = value * u.scale;
      return b;
    }
  }
  throw refuse(unit.empty() ? "has no unit" : "has no unit of time this knows");
}

std::uint64_t parse_number(std::string_view text, std::string_view option, std::uint64_t max) {
  std::uint64_t value = 0;
  if (!read_integer(text, value)) {
    throw bad_usage(std::string(option) + ": " + typed(text) + " is not a number");
  }
  if (value > max) {
    throw bad_usage(std::string(option) + ": " + typed(text) + " is larger than " +
                    std::to_string(max));
  }
  return value;
}

unsigned parse_count(std::string_view text, std::string_view option, unsigned least,
                     unsigned most) {
  // `most` is an unsigned, so a value that comes back fits one and the cast below loses nothing.
  const std::uint64_t value = parse_number(text, option, most);
  if (value < least) {
    throw bad_usage(std::string(option) + ": " + typed(text) + " is less than " +
                    std::to_string(least));
  }
  return static_cast<unsigned>(value);
}

bool help_asked(const CLI::App& command) {
  // The pointer is null for a command that has no help option.
  const CLI::Option* help = command.get_help_ptr();
  return help != nullptr && help->count() != 0;
}

}  // namespace i2c::tool
