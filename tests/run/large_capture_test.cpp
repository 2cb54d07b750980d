// A capture beyond 4 GiB, held as a sparse file: read in pieces, nothing wraps at 2^31 or 2^32.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "output/messages.h"
#include "support/capture_builder.h"
#include "support/decode_harness.h"
#include "support/run_fixture.h"

namespace i2c::testing {
namespace {

TEST(LargeCapture, TrafficBefore2GiBAcross2GiBAndAcross4GiBIsAllDecoded) {
  constexpr std::int64_t kGiB = std::int64_t{1} << 30;
  const std::string a = CaptureBuilder().idle().random_read(0xa0, 0x10, {0x11}).idle().file_bytes();
  const std::string b = CaptureBuilder().idle().random_read(0xa0, 0x20, {0x22}).idle().file_bytes();
  const std::string c = CaptureBuilder().idle().random_read(0xa0, 0x30, {0x33}).idle().file_bytes();
  const std::int64_t at_a = kGiB;
  const std::int64_t at_b = 2 * kGiB - 1000;  // across 2^31 bytes
  const std::int64_t at_c = 4 * kGiB - 600;   // across 2^32 bytes and 2^31 samples
  const std::int64_t length = 4 * kGiB + 64 * 1024 * 1024 + 1;  // and a trailing odd byte

  RunFixture f;
  {
    std::ofstream out(f.file("tmp_ravu.bin"), std::ios::binary);
    for (auto [at, bytes] : {std::pair{at_a, &a}, std::pair{at_b, &b}, std::pair{at_c, &c}}) {
      out.seekp(at);
      out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    }
    out.seekp(length - 1);
    out.put('\x03');  // would be a sample of SCL and SDA high if it were not ignored
    ASSERT_TRUE(out.good());
  }

  const auto r = f.run(with_rom(true));
  // The zeros between the bursts are one long run of both lines low.
  const std::string zeros(4, '\0');
  const auto expected = decode_with_reference(zeros + a + zeros + b + zeros + c + zeros, true);
  EXPECT_EQ(r.console, std::string(messages::kRomBanner) + expected.console);
  EXPECT_EQ(f.get("I2C_ctl.txt"), expected.control);
  EXPECT_EQ(f.get("I2C_data.bin"), "\x11\x22\x33");
}

}  // namespace
}  // namespace i2c::testing
