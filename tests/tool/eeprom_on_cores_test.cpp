// `i2c-capture eeprom` on a large capture file, decoded on every core, writes what it writes when
// the same capture comes from a pipe and is decoded in order: the image, the map, the report,
// every line on standard output and standard error, and the exit status, whatever the options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/capture_builder.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {
namespace {

// i2c-capture with `args`, through the shell, which makes the pipe.
ToolResult tool_in_shell(const std::string& args, const std::filesystem::path& dir) {
  return run_tool("/bin/sh", {"-c", args}, dir);
}

// A 24c02's and others' traffic: page writes that wrap, random and current-address reads that
// find other values than were written, a write no STOP ends.
std::string traffic(int round) {
  CaptureBuilder b(3);
  b.idle();
  const auto v = [&](int i) { return static_cast<std::uint8_t>(round * 31 + i * 7); };
  for (int i = 0; i < 6; ++i) {
    b.start().byte(0xa0).ack().byte(v(i)).ack();
    for (int k = 0; k < 3 + i * 3; ++k) b.byte(v(i + k)).ack();
    if (i != 5) b.stop();
    b.idle(4);
    b.random_read(i % 3 == 2 ? 0xd0 : 0xa0, v(i + 1), {v(i), v(i + 2), v(i + 3)}).idle(3);
    b.start().read(0xa1, {v(i * 2)}).stop().idle(3);
  }
  return b.file_bytes();
}

TEST(EepromCommandOnCores, LargeFileGivesWhatAPipeGives) {
  TempDir dir;
  std::string capture;
  for (int round = 0; capture.size() < (std::size_t{17} << 20); ++round) {
    capture += traffic(round % 97);
  }
  write_file(dir / "big.bin", capture);
  const std::vector<std::string> options = {
      "--chip 24c02 --map map.bin --report report.json",
      "--chip 24c02 --page 16 --report report.json",
      "--chip 24c16 --device 0x50 --fill 0 --map map.bin",
      "--chip 24c02 --device 0x68",  // no transfer to it: the note names those seen
      "--chip 24c02 -o - --report report.json",
  };
  for (const std::string& o : options) {
    SCOPED_TRACE(o);
    const std::string program = std::string("\"") + I2C_CAPTURE_PROGRAM + "\" eeprom ";
    std::vector<std::string> files = {"eeprom.bin"};
    if (o.find("map.bin") != std::string::npos) files.push_back("map.bin");
    if (o.find("report.json") != std::string::npos) files.push_back("report.json");
    const ToolResult in_order = tool_in_shell("cat big.bin | " + program + "- " + o, dir.path());
    std::vector<std::string> expected;
    for (const auto& f : files) {
      expected.push_back(o.find("-o -") != std::string::npos && f == "eeprom.bin"
                             ? in_order.out
                             : read_file(dir / f));
      std::filesystem::remove(dir / f);
    }
    const ToolResult on_cores = tool_in_shell(program + "big.bin " + o, dir.path());
    EXPECT_EQ(on_cores.status, in_order.status);
    EXPECT_EQ(on_cores.out, in_order.out);
    EXPECT_EQ(on_cores.err, in_order.err);
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (o.find("-o -") != std::string::npos && files[i] == "eeprom.bin") continue;
      EXPECT_EQ(read_file(dir / files[i]), expected[i]) << files[i];
      std::filesystem::remove(dir / files[i]);
    }
  }
}

}  // namespace
}  // namespace i2c::testing
