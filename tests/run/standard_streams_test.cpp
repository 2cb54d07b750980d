// The built program started without some of its standard streams, as `i2c-decode >&-` does. A
// file opened while a standard descriptor is free takes its number, and whatever the program then
// shows on the console would land in that file: the capture or the control file.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "output/messages.h"
#include "platform/text_streams.h"
#include "support/capture_builder.h"
#include "support/decode_harness.h"
#include "support/program_runner.h"
#include "support/program_variants.h"
#include "support/same_bytes.h"
#include "support/temp_dir.h"

namespace i2c::testing {
namespace {

struct Missing {
  const char* name;
  std::vector<int> streams;
};

const Missing kMissing[] = {
    {"input", {0}}, {"output", {1}}, {"error", {2}}, {"all three", {0, 1, 2}}};

bool lacks_output(const Missing& m) {
  for (int s : m.streams) {
    if (s == 1) return true;
  }
  return false;
}

std::string as_console(const std::string& text) {
  return platform::kTextStreamsStoreCrLf ? with_crlf(text) : text;
}

std::string banner_if(bool rom_synthesis) {
  return rom_synthesis ? std::string(messages::kRomBanner) : "";
}

// The example capture, and one whose console text is far more than any output buffer holds, so
// that the console is written while the control file is open.
TEST(StandardStreams, MissingStreamsChangeNoFileOfTheRun) {
  const std::filesystem::path source = I2C_SOURCE_DIR;
  CaptureBuilder large;
  large.idle();
  for (int i = 0; i < 40000; ++i) large.random_read(0xa0, 0x00, {0x01, 0x02, 0x03});
  const std::pair<const char*, std::string> captures[] = {
      {"example", read_file(source / "examples" / "tmp_ravu.bin")}, {"large", large.file_bytes()}};
  for (const auto& [capture_name, capture] : captures) {
    ASSERT_FALSE(capture.empty());
    for (const auto& v : kVariants) {
      const DecodedBytes expected = decode_with_reference(capture, v.rom_synthesis);
      for (const auto& m : kMissing) {
        SCOPED_TRACE(std::string(capture_name) + " capture, " + v.program + ", without standard " +
                     m.name);
        TempDir dir;
        write_file(dir / "tmp_ravu.bin", capture);
        const auto r = run_without_terminal(v.program, dir.path(), StartConditions{m.streams});
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(same_bytes(read_file(dir / "tmp_ravu.bin"), capture));
        EXPECT_TRUE(same_bytes(read_file(dir / "I2C_ctl.txt"), expected.control));
        EXPECT_TRUE(same_bytes(read_file(dir / "I2C_data.bin"), expected.image));
        EXPECT_TRUE(same_bytes(
            r.console,
            lacks_output(m) ? "" : as_console(banner_if(v.rom_synthesis) + expected.console)));
      }
    }
  }
}

// The read message of an empty capture must not end up in the capture itself.
TEST(StandardStreams, EmptyCaptureStaysEmptyWithoutStandardOutput) {
  for (const auto& m : kMissing) {
    SCOPED_TRACE(std::string("without standard ") + m.name);
    TempDir dir;
    write_file(dir / "tmp_ravu.bin", "");
    const auto r = run_without_terminal(I2C_PROGRAM, dir.path(), StartConditions{m.streams});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "tmp_ravu.bin"), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "I2C_ctl.txt"));
    EXPECT_EQ(r.console, lacks_output(m) ? ""
                                         : banner_if(I2C_PROGRAM_ROM != 0) +
                                               std::string(messages::kCaptureUnreadable));
  }
}

}  // namespace
}  // namespace i2c::testing
