// Every subcommand on every format that can come front to back, arriving every way a shell hands a
// program its input: the file itself, `-` from a pipe, /dev/stdin from a pipe, a process
// substitution (/dev/fd/N) and a FIFO. Each gives the file's answer, and ends within seconds.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "convert_harness.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {
namespace {

// A command line for bash, with the tool in it and a bound on its time: a run that waits for
// input that never comes fails the test instead of hanging it.
ToolResult in_bash(const std::string& line, const std::filesystem::path& dir) {
  return run_tool("/bin/bash", {"-c", "TOOL='" + std::string(I2C_CAPTURE_PROGRAM) + "'; " + line},
                  dir);
}

struct Arrival {
  const char* name;
  // The command with CAPTURE where the input's name goes; FILE is the file the bytes come from.
  std::string (*line)(const std::string& command, const std::string& file);
};

std::string with_capture(std::string command, const std::string& capture) {
  command.replace(command.find("CAPTURE"), 7, capture);
  return "timeout 20 \"$TOOL\" " + command;
}

const Arrival kArrivals[] = {
    {"file", [](const std::string& c, const std::string& f) { return with_capture(c, f); }},
    {"- from a pipe",
     [](const std::string& c, const std::string& f) {
       return "cat " + f + " | " + with_capture(c, "-");
     }},
    {"/dev/stdin from a pipe",
     [](const std::string& c, const std::string& f) {
       return "cat " + f + " | " + with_capture(c, "/dev/stdin");
     }},
    {"process substitution",
     [](const std::string& c, const std::string& f) {
       return with_capture(c, "<(cat " + f + ")");
     }},
    {"FIFO",
     [](const std::string& c, const std::string& f) {
       return "rm -f arriving; mkfifo arriving && { timeout 10 cat " + f + " > arriving & } && " +
              with_capture(c, "arriving") + "; s=$?; wait; rm -f arriving; exit $s";
     }},
};

// The outputs that name the input, with the name taken out: a report's title, heading and row.
std::string without_names(const std::string& page) {
  static const std::regex title("<title>[^<]*</title>");
  static const std::regex heading("<h1>[^<]*</h1>");
  static const std::regex row("Capture</th><td([^>]*)>[^<]*</td>");
  std::string s = std::regex_replace(page, title, "<title/>");
  s = std::regex_replace(s, heading, "<h1/>");
  return std::regex_replace(s, row, "Capture</th><td$1></td>");
}

class EveryArrival : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path zips =
        std::filesystem::path(I2C_SOURCE_DIR) / "tests" / "capture" / "zip";
    for (const char* f : {"sigrok-i2c.sr", "sigrok-demo-random.bin"}) {
      std::filesystem::copy_file(zips / f, dir_ / f);
    }
    ASSERT_EQ(in_bash("\"$TOOL\" convert sigrok-i2c.sr -o ours.bin", dir_.path()).status, 0);
    ASSERT_EQ(
        in_bash("\"$TOOL\" export ours.bin -o ours.vcd --samplerate 400k", dir_.path()).status, 0);
    write_file(dir_ / "ours.csv", "Time [s],SCL,SDA\n0,1,1\n1e-5,1,0\n2e-5,0,0\n3e-5,0,1\n");
  }
  TempDir dir_;
};

TEST_F(EveryArrival, EverySubcommandOnEveryFormatGivesTheFilesAnswer) {
  const struct {
    const char* file;
    std::string options;
  } formats[] = {
      {"ours.bin", "--samplerate 400k"},
      {"ours.vcd", ""},
      {"ours.csv", "--samplerate 1M"},
      {"sigrok-demo-random.bin", "-I raw --unitsize 1 --scl 2 --sda 3 --samplerate 1M"},
      {"sigrok-i2c.sr", ""},
  };
  // What each subcommand answers: its standard output, or the file it writes (OUT).
  const struct {
    std::string command;
    bool writes_file;
  } commands[] = {
      {"transfers CAPTURE", false},
      {"transfers --format jsonl CAPTURE", false},
      {"eeprom CAPTURE --chip 24c02 -o OUT", true},
      {"timing CAPTURE", false},
      {"decode CAPTURE", false},
      {"export CAPTURE -o OUT", true},
      {"convert CAPTURE -o OUT", true},
      {"report CAPTURE -o OUT.html", true},
  };
  for (const auto& f : formats) {
    for (const auto& c : commands) {
      std::string command = c.command + " " + f.options;
      std::string expected;
      int expected_status = -1;
      for (const Arrival& a : kArrivals) {
        SCOPED_TRACE(std::string(f.file) + ": " + command + ", " + a.name);
        std::string line = a.line(command, f.file);
        const std::string out =
            "out-" + std::to_string(&c - commands) + "-" + std::to_string(&a - kArrivals);
        if (c.writes_file) line.replace(line.find("OUT"), 3, out);
        const ToolResult r = in_bash(line, dir_.path());
        std::string answer = r.out;
        if (c.writes_file) {
          const auto written =
              dir_ / (out + (c.command.find("OUT.html") != std::string::npos ? ".html" : ""));
          answer = std::filesystem::exists(written) ? without_names(read_file(written)) : "";
          if (c.command.find("export") == 0) answer = answer.substr(answer.find('\n') + 1);
        }
        if (&a == &kArrivals[0]) {
          expected = answer;
          expected_status = r.status;
          ASSERT_NE(r.status, 124) << "the file's own run timed out";
          continue;
        }
        EXPECT_NE(r.status, 124) << "timed out: " << r.err;
        EXPECT_EQ(r.status, expected_status) << r.err;
        EXPECT_TRUE(answer == expected) << "a different answer; " << r.err;
      }
    }
  }
}

}  // namespace
}  // namespace i2c::testing
