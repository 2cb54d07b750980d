// The built program under an address-space limit, swept across the point where the run starts to
// fit: every buffer the run needs is had before the outputs are created, so a run either completes
// or ends with the read message and the outputs untouched, and never aborts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "output/messages.h"
#include "support/capture_builder.h"
#include "support/decode_harness.h"
#include "support/program_runner.h"
#include "support/program_variants.h"
#include "support/temp_dir.h"

namespace i2c::testing {
namespace {

enum class Outcome { NotStarted, ReadMessage, Complete };

TEST(MemoryLimit, EveryLimitGivesACompleteRunOrTheReadMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit here";
#else
  // Several pieces, with traffic in every one and bytes for the image.
  CaptureBuilder builder(40);
  builder.idle(40);
  for (unsigned i = 0; builder.size() * 2 < (std::size_t{5} << 19); ++i) {
    builder.random_read(0xa0, static_cast<std::uint8_t>(i), {static_cast<std::uint8_t>(i * 7)});
    builder.idle(80);
  }
  const std::string capture = builder.file_bytes();
  const std::string old_control = "old control";
  const std::string old_image = "old image";

  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.program);
    const DecodedBytes expected = decode_with_reference(capture, v.rom_synthesis);
    ASSERT_EQ(expected.image.empty(), !v.rom_synthesis);
    const std::string banner = v.rom_synthesis ? std::string(messages::kRomBanner) : "";
    TempDir dir;
    write_file(dir / "tmp_ravu.bin", capture);
    Outcome highest = Outcome::NotStarted;
    bool read_message_seen = false;
    for (int kib = 2048; kib <= 40 * 1024; kib += 256) {
      SCOPED_TRACE(std::to_string(kib) + " KiB");
      write_file(dir / "I2C_ctl.txt", old_control);
      write_file(dir / "I2C_data.bin", old_image);
      write_file(dir / "limited.sh", "#!/bin/sh\nulimit -v " + std::to_string(kib) + "\nexec '" +
                                         std::string(v.program) + "' 2>/dev/null\n");
      chmod((dir / "limited.sh").c_str(), 0755);
      const ProgramResult r = run_without_terminal((dir / "limited.sh").string(), dir.path());
      ASSERT_TRUE(r.exited) << "ended by a signal";
      Outcome outcome;
      if (r.status == 127 && r.console.empty()) {
        outcome = Outcome::NotStarted;  // the loader could not map the program and its libraries
      } else {
        ASSERT_EQ(r.status, 0);
        outcome = r.console == banner + std::string(messages::kCaptureUnreadable)
                      ? Outcome::ReadMessage
                      : Outcome::Complete;
      }
      if (outcome == Outcome::Complete) {
        ASSERT_EQ(r.console, banner + expected.console);
        ASSERT_EQ(read_file(dir / "I2C_ctl.txt"), expected.control);
        ASSERT_EQ(read_file(dir / "I2C_data.bin"), expected.image);
      } else {
        ASSERT_EQ(read_file(dir / "I2C_ctl.txt"), old_control);
        ASSERT_EQ(read_file(dir / "I2C_data.bin"), old_image);
      }
      read_message_seen = read_message_seen || outcome == Outcome::ReadMessage;
      // A little more memory never makes a run worse.
      ASSERT_GE(outcome, highest);
      highest = outcome;
    }
    // The sweep crossed the point where the run fits.
    EXPECT_TRUE(read_message_seen);
    EXPECT_EQ(highest, Outcome::Complete);
  }
#endif
}

}  // namespace
}  // namespace i2c::testing
