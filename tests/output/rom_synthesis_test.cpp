// ROM synthesis: which read bytes reach the image file, the banner, and a failing image file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "output/messages.h"
#include "support/capture_builder.h"
#include "support/run_fixture.h"

namespace i2c::testing {
namespace {

namespace fs = std::filesystem;

struct ImageCase {
  const char* name;
  CaptureBuilder capture;
  std::string image;
};

std::vector<ImageCase> image_cases() {
  std::vector<ImageCase> cases;
  cases.push_back({"RandomReadTakesTheReadBytesOnly",
                   CaptureBuilder().idle().random_read(0xa0, 0x10, {0x12, 0x34}).idle(),
                   "\x12\x34"});
  cases.push_back({"ReadOnlyTransferTakesNothing",
                   CaptureBuilder().idle().read(0xa1, {0x12}).stop().idle(), ""});
  cases.push_back({"TwoRandomReadsAppendInCaptureOrder",
                   CaptureBuilder()
                       .idle()
                       .random_read(0xa0, 0x10, {0x01, 0x02})
                       .idle(1)
                       .random_read(0xa0, 0x00, {0x03})
                       .idle(),
                   "\x01\x02\x03"});
  // STOP, then START in the very next sample: no idle sample cleared the phase.
  cases.push_back(
      {"StartRightAfterStopKeepsTaking",
       CaptureBuilder().idle().random_read(0xa0, 0x10, {0x01}).read(0xa0, {0x02}).stop().idle(),
       "\x01\x02"});
  cases.push_back({"IdleSampleAfterStopEndsTaking",
                   CaptureBuilder()
                       .idle()
                       .random_read(0xa0, 0x10, {0x01})
                       .idle(1)
                       .read(0xa0, {0x02})
                       .stop()
                       .idle(),
                   "\x01"});
  cases.push_back({"FurtherRepeatedStartWithReadKeepsTaking",
                   CaptureBuilder()
                       .idle()
                       .address_memory(0xa0, 0x10)
                       .read(0xa0, {0x01}, /*nack_last=*/false)
                       .read(0xa0, {0x02})
                       .stop()
                       .idle(),
                   "\x01\x02"});
  return cases;
}

TEST(RomSynthesis, ImageHoldsTheBytesReadAfterAWriteAddress) {
  for (const auto& c : image_cases()) {
    SCOPED_TRACE(c.name);
    for (bool rom : {true, false}) {
      RunFixture f;
      f.put("tmp_ravu.bin", c.capture.file_bytes());
      f.put("I2C_data.bin", "old");
      f.run(with_rom(rom));
      EXPECT_EQ(f.get("I2C_data.bin"), rom ? c.image : "");
    }
  }
}

TEST(RomSynthesis, BannerComesFirstAndIsFollowedByAKeyWait) {
  RunFixture f;
  f.put("tmp_ravu.bin", CaptureBuilder().idle().random_read(0xa0, 0, {7}).file_bytes());
  const auto r = f.run(with_rom(true));
  const std::string banner(messages::kRomBanner);
  ASSERT_EQ(r.console_at_key_waits.size(), 2u);
  EXPECT_EQ(r.console_at_key_waits[0], banner);
  EXPECT_EQ(r.console.substr(0, banner.size()), banner);
  // Five lines of 47 bytes with their line feeds, then the prompt.
  EXPECT_EQ(banner.size(), 5 * 48 + std::string("  Enter key ").size());
  EXPECT_EQ(banner.substr(0, 48), std::string(47, '=') + "\n");
  EXPECT_EQ(banner.substr(48, 13), "  I2C-ROM\x8d\x87\x90\xac");
  EXPECT_EQ(banner.substr(5 * 48), "  Enter key ");
}

#if defined(__linux__)
// The image stream holds a few kilobytes; a full disk shows at the write that passes them on,
// or, with fewer bytes, only at the close.
TEST(RomSynthesis, ImageFileThatCannotTakeItsBytesIsReported) {
  for (int bytes_read : {10, 20000}) {
    SCOPED_TRACE(bytes_read);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes_read), 0x5a);
    CaptureBuilder capture;
    capture.idle().random_read(0xa0, 0, data).idle();
    RunFixture f;
    f.put("tmp_ravu.bin", capture.file_bytes());
    fs::create_symlink("/dev/full", f.file("I2C_data.bin"));
    const auto r = f.run(with_rom(true));
    const std::string banner(messages::kRomBanner);
    const std::string failed(messages::kImageNotWritten);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.console_at_key_waits.size(), 2u) << "one wait after the banner, one at the end";
    EXPECT_EQ(r.console_at_key_waits[1], r.console);
    ASSERT_GT(r.console.size(), failed.size());
    EXPECT_EQ(r.console.substr(r.console.size() - failed.size()), failed);
    // Every line offered up to the failing byte is in the control file, and none after it.
    const std::string shown =
        r.console.substr(banner.size(), r.console.size() - banner.size() - failed.size());
    EXPECT_EQ(f.get("I2C_ctl.txt"), with_crlf(shown));
    if (bytes_read > 10) {
      EXPECT_EQ(shown.find("STOP"), std::string::npos) << "stopped at the write";
    }
  }
}
#endif

}  // namespace
}  // namespace i2c::testing
