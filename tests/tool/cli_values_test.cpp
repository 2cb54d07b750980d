// Sample rates and addresses as users type them.
#include <gtest/gtest.h>

#include "tool/cli_values.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

// Units are read in either case, with or without a space or Hz, and blanks around the text are
// accepted.
TEST(CliValues, RatesWithAndWithoutUnits) {
  const struct {
    const char* text;
    double hz;
  } cases[] = {
      {"8000000", 8e6}, {"8M", 8e6},      {"8MHz", 8e6},  {"250k", 250e3}, {"1.5 MHz", 1.5e6},
      {"4 MHz", 4e6},   {"500 kHz", 5e5}, {"100Hz", 100}, {" 2G ", 2e9},   {"12.5khz", 12.5e3},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(rate_from_text(c.text), c.hz) << c.text;
  // Text that is not a rate gives 0 rather than an exception, so the caller has to check for it.
  for (const char* bad : {"", "fast", "8 MB", "-8M", "8MHzz", ".", "1e6"}) {
    EXPECT_EQ(rate_from_text(bad), 0) << bad;
  }
  EXPECT_EQ(rate_to_text(8e6), "8 MHz");
  EXPECT_EQ(rate_to_text(1.5e6), "1.5 MHz");
  EXPECT_EQ(rate_to_text(250e3), "250 kHz");
  try {
    // parse_rate, unlike rate_from_text, throws, and a rate of zero counts as bad usage.
    parse_rate("0", "--samplerate");
    FAIL();
  } catch (const ToolError& e) {
    EXPECT_EQ(e.status(), ExitStatus::BadUsage);
  }
}

TEST(CliValues, SevenBitAddressesWithTheShiftedByteHint) {
  EXPECT_EQ(parse_address7("0x50", "--device"), 0x50u);
  // Decimal is read as well: 80 is 0x50.
  EXPECT_EQ(parse_address7("80", "--device"), 0x50u);
  EXPECT_EQ(parse_address7("0x08", "--device"), 0x08u);
  EXPECT_EQ(parse_address7("0x77", "--device"), 0x77u);
  try {
    parse_address7("0xA0", "--device");
    FAIL();
  } catch (const ToolError& e) {
    EXPECT_EQ(e.status(), ExitStatus::BadUsage);
    // 0xA0 is above the 7-bit range, but halved it gives 0x50, so the message can offer the
    // address probably meant.
    EXPECT_NE(std::string(e.what()).find("0xA0 is the 7-bit address 0x50 shifted left by one"),
              std::string::npos)
        << e.what();
  }
  // 0x07 and 0x78 lie just outside the accepted ends, 0x08 and 0x77, tested above.
  for (const char* bad : {"0x07", "0x78", "fifty", "0x", "-1", "0x1000"}) {
    EXPECT_THROW(parse_address7(bad, "--device"), ToolError) << bad;
  }
  // The last argument is the largest value accepted: 255 passes and 256 throws.
  EXPECT_EQ(parse_number("0xff", "--fill", 255), 255u);
  EXPECT_THROW(parse_number("256", "--fill", 255), ToolError);
}

}  // namespace
}  // namespace i2c::tool
