// The built program under a file-size limit (`ulimit -f`) that its outputs outgrow: the write
// fails, the run says so as it does for a full disk, and nothing ends the process early.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "output/messages.h"
#include "support/capture_builder.h"
#include "support/decode_harness.h"
#include "support/program_runner.h"
#include "support/program_variants.h"
#include "support/same_bytes.h"
#include "support/temp_dir.h"

namespace i2c::testing {
namespace {

// About 2 MiB of control file and 60 kB of image.
std::string many_random_reads() {
  CaptureBuilder builder;
  builder.idle();
  for (int i = 0; i < 20000; ++i) builder.random_read(0xa0, 0x00, {0x01, 0x02, 0x03});
  return builder.file_bytes();
}

bool ends_with(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

ProgramResult run_limited(const Variant& v, const TempDir& dir, std::int64_t limit) {
  StartConditions limited;
  limited.file_size_limit = limit;
  return run_without_terminal(v.program, dir.path(), limited);
}

TEST(FileSizeLimit, ControlFileBeyondTheLimitGivesTheWriteMessage) {
  const std::string capture = many_random_reads();
  constexpr std::int64_t kLimit = 256 * 1024;
  for (const auto& v : kVariants) {
    SCOPED_TRACE(v.program);
    const DecodedBytes expected = decode_with_reference(capture, v.rom_synthesis);
    ASSERT_GT(expected.control.size(), std::size_t{4} * kLimit);
    ASSERT_LT(expected.image.size(), std::size_t{kLimit});
    TempDir dir;
    write_file(dir / "tmp_ravu.bin", capture);
    const auto r = run_limited(v, dir, kLimit);
    EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ends_with(r.console, messages::kControlNotWritten));
    // What fitted is the control file's true beginning; the image, within the limit, is whole.
    const std::string control = read_file(dir / "I2C_ctl.txt");
    EXPECT_LE(control.size(), std::size_t{kLimit});
    EXPECT_TRUE(same_bytes(control, expected.control.substr(0, control.size())));
    EXPECT_TRUE(same_bytes(read_file(dir / "I2C_data.bin"), expected.image));
  }
}

// With no room at all, ROM synthesis's image cannot be written either, and its own message ends
// the run.
TEST(FileSizeLimit, NoRoomAtAllEndsWithTheMessageOfTheFileThatFailed) {
  const std::string capture = many_random_reads();
  for (const auto& v : kVariants) {
    SCOPED_TRACE(v.program);
    TempDir dir;
    write_file(dir / "tmp_ravu.bin", capture);
    const auto r = run_limited(v, dir, 0);
    EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ends_with(
        r.console, v.rom_synthesis ? messages::kImageNotWritten : messages::kControlNotWritten));
    EXPECT_EQ(read_file(dir / "I2C_ctl.txt"), "");
    EXPECT_EQ(read_file(dir / "I2C_data.bin"), "");
  }
}

}  // namespace
}  // namespace i2c::testing
