// Sample rates and addresses as users type them.
#include <gtest/gtest.h>

#include "tool/cli_values.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

// Covers both directions, text to Hz and Hz to text, then the step from an unreadable rate to a
// usage error.
TEST(CliValues, RatesWithAndWithoutUnits) {
  const struct {
    const char* text;
    double hz;
  } cases[] = {
      {"8000000", 8e6}, {"8M", 8e6},      {"8MHz", 8e6},  {"250k", 250e3}, {"1.5 MHz", 1.5e6},
      {"4 MHz", 4e6},   {"500 kHz", 5e5}, {"100Hz", 100}, {" 2G ", 2e9},   {"12.5khz", 12.5e3},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(rate_from_text(c.text), c.hz) << c.text;
  // Zero is the answer for text that is no rate, so "0" itself cannot be told from a failure.
  for (const char* bad : {"", "fast", "8 MB", "-8M", "8MHzz", ".", "1e", "0"}) {
    EXPECT_EQ(rate_from_text(bad), 0) << bad;
  }
  // The unit is the largest that leaves at least 1 before it: 250e3 reads as 250 kHz, not 0.25
  // MHz.
  EXPECT_EQ(rate_to_text(8e6), "8 MHz");
  EXPECT_EQ(rate_to_text(1.5e6), "1.5 MHz");
  EXPECT_EQ(rate_to_text(250e3), "250 kHz");
  try {
    parse_rate("0", "--samplerate");
    // Reached only when nothing was thrown; without it a rate accepted by mistake would pass
    // unnoticed.
    FAIL();
  } catch (const ToolError& e) {
    EXPECT_EQ(e.status(), ExitStatus::BadUsage);
  }
}

// The one reading of --samplerate every subcommand makes: what a script easily gives is taken,
// what is no rate is refused naming the option, on one line.
TEST(CliValues, SampleRateSpellings) {
  const struct {
    const char* text;
    double hz;
  } taken[] = {
      {"8M", 8e6},     {"8 MHz", 8e6}, {"8e6", 8e6},  {"8M ", 8e6},   {" 8M", 8e6},
      {"250k", 250e3}, {"8E+6", 8e6},  {"\t8M", 8e6}, {"1e15", 1e15}, {"12.5M", 12.5e6},
  };
  for (const auto& c : taken) {
    EXPECT_DOUBLE_EQ(parse_rate(c.text, "--samplerate").hz, c.hz) << c.text;
  }
  // Blanks at the ends are taken above, but a line feed is not, nor a blank inside the unit. 1e15
  // is taken and 1e30 refused, so the upper limit lies between them.
  for (const char* refused : {"8,000,000", "0", "-1", "1e30", "8M\n", "", "8 M Hz", "0.0"}) {
    try {
      parse_rate(refused, "--samplerate");
      // Unlike FAIL, this does not leave the test, so the remaining spellings are still tried.
      ADD_FAILURE() << refused;
    } catch (const ToolError& e) {
      EXPECT_EQ(e.status(), ExitStatus::BadUsage);
      const std::string said = e.what();
      // rfind from position 0 matches only at the start, so the option's name must open the
      // message.
      EXPECT_EQ(said.rfind("--samplerate: ", 0), 0u) << said;
      EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    }
  }
}

// Accepted addresses run from 0x08 to 0x77, both ends included, in hex or decimal: "80" is 0x50.
TEST(CliValues, SevenBitAddressesWithTheShiftedByteHint) {
  EXPECT_EQ(parse_address7("0x50", "--device"), 0x50u);
  EXPECT_EQ(parse_address7("80", "--device"), 0x50u);
  EXPECT_EQ(parse_address7("0x08", "--device"), 0x08u);
  EXPECT_EQ(parse_address7("0x77", "--device"), 0x77u);
  try {
    // 0xA0 is above the range, but halved it is 0x50, which is in it, so the message can offer
    // that address.
    parse_address7("0xA0", "--device");
    FAIL();
  } catch (const ToolError& e) {
    EXPECT_EQ(e.status(), ExitStatus::BadUsage);
    EXPECT_NE(std::string(e.what()).find("0xA0 is the 7-bit address 0x50 shifted left by one"),
              std::string::npos)
        << e.what();
  }
  // 0x07 and 0x78 lie just outside the two ends.
  for (const char* bad : {"0x07", "0x78", "fifty", "0x", "-1", "0x1000"}) {
    EXPECT_THROW(parse_address7(bad, "--device"), ToolError) << bad;
  }
  // The limit passed in is itself allowed: 255 is read, 256 throws.
  EXPECT_EQ(parse_number("0xff", "--fill", 255), 255u);
  EXPECT_THROW(parse_number("256", "--fill", 255), ToolError);
}

}  // namespace
}  // namespace i2c::tool
