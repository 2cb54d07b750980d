// Every subcommand on every format, read directly, gives what it gives on the capture converted
// from it: the same records, sample indices and times, the same image, the same dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "convert_harness.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {
namespace {

using Args = std::vector<std::string>;

Args joined(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

ToolResult tool(const Args& args, const std::filesystem::path& dir) {
  return run_tool(I2C_CAPTURE_PROGRAM, args, dir);
}

// Saleae Logic 2's CSV of two lines: a row at the start and at each change.
std::string saleae_csv_of(const std::vector<std::uint16_t>& words, double rate) {
  std::string text = "Time [s],SCL,SDA\n";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i != 0 && words[i] == words[i - 1]) continue;
    char row[64];
    std::snprintf(row, sizeof row, "%.9f,%u,%u\n", static_cast<double>(i) / rate, words[i] & 1u,
                  (words[i] >> 1) & 1u);
    text += row;
  }
  return text;
}

// The rate convert said it wrote the samples at, as a --samplerate; none when unknown.
Args rate_of_conversion(const std::string& said) {
  const auto at = said.find(" at ");
  const auto end = said.find(", SCL from");
  if (at == std::string::npos || end == std::string::npos || at > end) return {};
  return {"--samplerate", said.substr(at + 4, end - at - 4)};
}

// A dump without its first line, which names the file it was made from.
std::string dump_body(const std::string& vcd) {
  return vcd.substr(vcd.find('\n') + 1);
}

struct Input {
  const char* name;
  std::string file;  // in the test's folder
  Args options;      // the input options, the same for convert and the direct run
};

class EveryFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path source(I2C_SOURCE_DIR);
    const std::filesystem::path zips = source / "tests" / "capture" / "zip";
    for (const char* f : {"sigrok-i2c.sr", "sigrok-demo-random.sr", "sigrok-demo-random.bin"}) {
      std::filesystem::copy_file(zips / f, dir_ / f);
    }
    const std::string example = read_file(source / "examples" / "tmp_ravu.bin");
    write_file(dir_ / "example.bin", example);
    const auto words = lines_of(words_of(example));
    write_file(dir_ / "example.csv", saleae_csv_of(words, 400e3));
    write_file(dir_ / "example.raw", pack_samples(words, 2, 9, 4));
    const auto made =
        tool({"export", "example.bin", "-o", "example.vcd", "--samplerate", "2M"}, dir_.path());
    ASSERT_EQ(made.status, 0) << made.err;
  }

  TempDir dir_;
  const std::vector<Input> inputs_ = {
      {"our capture", "example.bin", {"--samplerate", "1M"}},
      {"real sigrok session", "sigrok-i2c.sr", {}},
      {"real sigrok session, lines by name",
       "sigrok-demo-random.sr",
       {"--scl", "D3", "--sda", "d5"}},
      {"real raw samples",
       "sigrok-demo-random.bin",
       {"-I", "raw", "--unitsize", "1", "--scl", "0", "--sda", "1", "--samplerate", "8M"}},
      {"raw samples",
       "example.raw",
       {"-I", "raw", "--unitsize", "2", "--scl", "9", "--sda", "4", "--samplerate", "400k"}},
      {"VCD, its own time unit", "example.vcd", {}},
      {"VCD resampled", "example.vcd", {"--samplerate", "1M"}},
      {"Saleae CSV", "example.csv", {"--samplerate", "400k"}},
  };
};

TEST_F(EveryFormat, DirectEqualsConvertThenRun) {
  struct Command {
    const char* name;
    Args args;           // after the input
    const char* output;  // a file compared too, or null
  };
  const std::vector<Command> commands = {
      {"transfers", {"--format", "jsonl"}, nullptr},
      {"transfers", {}, nullptr},
      {"smbus", {"--format", "jsonl", "--profile", "pmbus"}, nullptr},
      {"eeprom", {"--chip", "24c02", "-o", "image.bin", "--report", "report.json"}, "image.bin"},
      {"export", {"-o", "dump.vcd"}, "dump.vcd"},
  };
  for (const Input& in : inputs_) {
    const ToolResult converted =
        tool(joined({"convert", in.file, "-o", "converted.bin"}, in.options), dir_.path());
    if (in.file == "example.bin") {
      // convert reads other tools' formats; ours is named to it.
      ASSERT_EQ(converted.status, 2) << converted.err;
      write_file(dir_ / "converted.bin", read_file(dir_ / "example.bin"));
    } else {
      ASSERT_EQ(converted.status, 0) << in.name << ": " << converted.err;
    }
    Args rate = in.file == "example.bin" ? in.options : rate_of_conversion(converted.out);
    for (const Command& c : commands) {
      SCOPED_TRACE(std::string(in.name) + ", " + c.name);
      const ToolResult direct =
          tool(joined(joined({c.name, in.file}, in.options), c.args), dir_.path());
      const std::string direct_file = c.output ? read_file(dir_ / c.output) : "";
      const ToolResult after =
          tool(joined(joined({c.name, "converted.bin"}, rate), c.args), dir_.path());
      ASSERT_EQ(direct.status, 0) << direct.err;
      ASSERT_EQ(after.status, 0) << after.err;
      if (std::string(c.name) == "export") {
        EXPECT_EQ(dump_body(direct_file), dump_body(read_file(dir_ / c.output)));
      } else {
        EXPECT_EQ(direct.out, after.out);
        if (c.output) {
          EXPECT_EQ(direct_file, read_file(dir_ / c.output));
        }
      }
    }
  }
}

}  // namespace
}  // namespace i2c::testing
