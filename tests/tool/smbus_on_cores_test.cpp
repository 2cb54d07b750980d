// `i2c-capture smbus` on a large capture file, decoded on every core, writes what it writes when
// the same capture comes from a pipe and is read in order: PMBus state (PAGE and VOUT_MODE) that
// runs through the whole capture, long transfers, PECs good and bad, in every format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/capture_builder.h"
#include "support/smbus_traffic.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {
namespace {

using Bytes = std::optional<std::vector<std::uint8_t>>;

ToolResult tool_in_shell(const std::string& args, const std::filesystem::path& dir) {
  return run_tool("/bin/sh", {"-c", args}, dir);
}

std::string traffic(int round) {
  CaptureBuilder b(3);
  b.idle();
  const auto v = [&](int i) { return static_cast<std::uint8_t>(round * 31 + i * 7); };
  smbus_transaction(b, 0x40, Bytes{{0x8B}}, Bytes{{v(1), v(2)}}, {true, round % 5 != 0});
  smbus_transaction(b, 0x40, Bytes{{0x88}}, Bytes{{v(3), v(4)}});
  if (round % 7 == 0) {
    smbus_transaction(b, 0x40, Bytes{{0x00, static_cast<std::uint8_t>(round % 2)}}, std::nullopt);
  }
  std::vector<std::uint8_t> block = {0x10};
  for (int i = 0; i < 40 + round % 50; ++i) block.push_back(v(i));
  smbus_transaction(b, 0x0B, block, std::nullopt, {round % 3 == 0, true});
  smbus_transaction(b, 0x41, Bytes{{0x01, v(5)}}, std::nullopt, {}, round % 11 == 0 ? 1 : 2);
  return b.file_bytes();
}

TEST(SmbusCommandOnCores, LargeFileGivesWhatAPipeGives) {
  TempDir dir;
  std::string capture;
  {
    // The modes of both pages, once at the start.
    CaptureBuilder b(3);
    b.idle();
    smbus_transaction(b, 0x40, Bytes{{0x00, 0x00}}, std::nullopt);
    smbus_transaction(b, 0x40, Bytes{{0x20, 0x17}}, std::nullopt);
    smbus_transaction(b, 0x40, Bytes{{0x00, 0x01}}, std::nullopt);
    smbus_transaction(b, 0x40, Bytes{{0x20, 0x14}}, std::nullopt);
    capture = b.file_bytes();
  }
  for (int round = 0; capture.size() < (std::size_t{17} << 20); ++round) {
    capture += traffic(round % 97);
  }
  write_file(dir / "big.bin", capture);
  const std::string program = std::string("\"") + I2C_CAPTURE_PROGRAM + "\" smbus ";
  for (const std::string o : {"--format jsonl --profile pmbus", "--profile pmbus --pec on",
                              "--format csv --device 0x0B=sbs --address 0x40"}) {
    SCOPED_TRACE(o);
    const ToolResult in_order =
        tool_in_shell("cat big.bin | " + program + "- -o in_order --verbose " + o, dir.path());
    const ToolResult on_cores =
        tool_in_shell(program + "big.bin -o on_cores --verbose " + o, dir.path());
    ASSERT_EQ(in_order.status, 0) << in_order.err;
    EXPECT_EQ(on_cores.status, 0);
    // The same notes, then how many threads did the work.
    const std::string one = "i2c-capture: worked on 1 thread\n";
    ASSERT_GE(in_order.err.size(), one.size());
    EXPECT_EQ(in_order.err.substr(in_order.err.size() - one.size()), one);
    const std::size_t notes = on_cores.err.rfind("i2c-capture: worked on ");
    ASSERT_NE(notes, std::string::npos);
    EXPECT_EQ(on_cores.err.substr(0, notes),
              in_order.err.substr(0, in_order.err.size() - one.size()));
    EXPECT_NE(on_cores.err.substr(notes), one) << "the file was not read on several threads";
    const std::string expected = read_file(dir / "in_order");
    EXPECT_GT(expected.size(), std::size_t{100} << 10);
    EXPECT_TRUE(expected == read_file(dir / "on_cores"));
  }
}

}  // namespace
}  // namespace i2c::testing
