// i2c-capture decode against i2c-decode itself: the same lines, byte for byte, on the example
// capture and on random ones; its line ends, its output file and its errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/random_capture.h"
#include "support/same_bytes.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {
namespace {

ToolResult decode(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "decode");
  return run_tool(I2C_CAPTURE_PROGRAM, args, dir.path());
}

// The control file i2c-decode writes for `capture`: run with no console, so there is no key wait.
std::string control_file_of(const std::string& capture) {
  TempDir dir;
  write_file(dir / "tmp_ravu.bin", capture);
  const ToolResult r = run_tool(I2C_PROGRAM, {}, dir.path());
  EXPECT_EQ(r.status, 0);
  return read_file(dir / "I2C_ctl.txt");
}

std::string without_cr(std::string text) {
  std::erase(text, '\r');
  return text;
}

TEST(Decode, SameLinesAsTheProgram) {
  struct Capture {
    std::string name;
    std::string bytes;
  };
  std::vector<Capture> captures{
      {"example", read_file(std::filesystem::path(I2C_SOURCE_DIR) / "examples" / "tmp_ravu.bin")}};
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    captures.push_back({"traffic " + std::to_string(seed),
                        random_traffic_capture(seed, 5 + static_cast<int>(seed) * 7)});
    captures.push_back(
        {"levels " + std::to_string(seed), random_levels_capture(seed, 4000 + seed * 331)});
  }
  // Read in more than one piece, with an odd stray byte at the end.
  captures.push_back({"long", random_levels_capture(9, 700000) + random_traffic_capture(9, 300) +
                                  std::string(1, '\x02')});

  for (const Capture& c : captures) {
    SCOPED_TRACE(c.name);
    const std::string control = control_file_of(c.bytes);
    ASSERT_FALSE(control.empty());
    TempDir dir;
    write_file(dir / "cap.bin", c.bytes);
    const ToolResult crlf = decode(dir, {"cap.bin", "--crlf"});
    ASSERT_EQ(crlf.status, 0) << crlf.err;
    // Random line levels may draw a warning about the lines on standard error, never a line.
    if (c.name == "example") {
      EXPECT_EQ(crlf.err, "");
    }
    EXPECT_TRUE(same_bytes(crlf.out, control));
    const ToolResult lf = decode(dir, {"cap.bin"});
    EXPECT_TRUE(same_bytes(lf.out, without_cr(control)));
  }
}

TEST(Decode, OutputFileAndDefaultCapture) {
  TempDir dir;
  const std::string capture = random_traffic_capture(3, 12);
  write_file(dir / "tmp_ravu.bin", capture);
  const std::string control = control_file_of(capture);

  const ToolResult to_file = decode(dir, {"-o", "lines.txt", "--crlf"});
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_TRUE(same_bytes(read_file(dir / "lines.txt"), control));
  const ToolResult dash = decode(dir, {"tmp_ravu.bin", "-o", "-"});
  EXPECT_EQ(dash.status, 0);
  EXPECT_TRUE(same_bytes(dash.out, without_cr(control)));

  // A capture with no sample, which i2c-decode refuses to read, has no line.
  write_file(dir / "empty.bin", "");
  const ToolResult empty = decode(dir, {"empty.bin"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
}

TEST(Decode, ErrorsInEnglishAndNoOutputLeft) {
  struct Bad {
    std::vector<std::string> args;
    int status;
    std::string says;  // the start of standard error
  };
  const Bad runs[] = {
      {{"none.bin", "-o", "out.txt"}, 1, "i2c-capture: none.bin: "},
      {{"folder", "-o", "out.txt"}, 1, "i2c-capture: folder"},
      {{"cap.bin", "-o", "no/such/folder/out.txt"}, 1, "i2c-capture: no/such/folder/out.txt"},
      {{"cap.bin", "-o", "cap.bin"}, 2, "i2c-capture: -o cap.bin: that is the capture itself"},
      {{"cap.bin", "--lf"}, 2, ""},
  };
  for (const Bad& b : runs) {
    SCOPED_TRACE(b.args.front() + " " + b.args.back());
    TempDir dir;
    write_file(dir / "cap.bin", random_traffic_capture(5, 3));
    std::filesystem::create_directory(dir / "folder");
    write_file(dir / "out.txt", "earlier");
    const ToolResult r = decode(dir, b.args);
    EXPECT_EQ(r.status, b.status);
    EXPECT_EQ(r.err.rfind(b.says, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir / "out.txt"), "earlier");
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      (void)entry;
      ++files;
    }
    EXPECT_EQ(files, 3u) << "a file was left";
  }
}

}  // namespace
}  // namespace i2c::testing
