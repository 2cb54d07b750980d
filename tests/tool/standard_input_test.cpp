// `-` as the input and as the output: every format that can be read front to back comes from a
// pipe as from its file, a session is copied aside and the copy removed, and a live capture is
// listed as it arrives.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "convert_harness.h"
#include "support/capture_builder.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"
#include "support/zip_writer.h"

namespace i2c::testing {
namespace {

using Args = std::vector<std::string>;

// i2c-capture with `args`, through the shell, which redirects its streams.
ToolResult tool_in_shell(const std::string& args, const std::filesystem::path& dir,
                         const std::string& environment = "") {
  return run_tool("/bin/sh",
                  {"-c", environment + " \"" + std::string(I2C_CAPTURE_PROGRAM) + "\" " + args},
                  dir);
}

class StandardInput : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path zips =
        std::filesystem::path(I2C_SOURCE_DIR) / "tests" / "capture" / "zip";
    for (const char* f : {"sigrok-i2c.sr", "sigrok-demo-random.bin"}) {
      std::filesystem::copy_file(zips / f, dir_ / f);
    }
    ASSERT_EQ(tool_in_shell("convert sigrok-i2c.sr -o ours.bin", dir_.path()).status, 0);
    ASSERT_EQ(tool_in_shell("export ours.bin -o ours.vcd --samplerate 400k", dir_.path()).status,
              0);
    write_file(dir_ / "ours.csv", "Time [s],SCL,SDA\n0,1,1\n1e-5,1,0\n2e-5,0,0\n3e-5,0,1\n");
  }
  TempDir dir_;
};

TEST_F(StandardInput, EveryStreamingFormatAndASessionReadFromAPipe) {
  const struct {
    std::string file;
    std::string options;
  } cases[] = {
      {"ours.bin", "--samplerate 400k"},
      {"ours.vcd", ""},  // told by its first bytes
      {"ours.vcd", "-I vcd --samplerate 1M"},
      {"ours.csv", "--samplerate 1M"},
      {"sigrok-demo-random.bin", "-I raw --unitsize 1 --scl 2 --sda 3"},
      {"sigrok-i2c.sr", ""},  // copied aside, then read as the file
  };
  // The copy of a session goes to the temporary folder and must not stay there.
  const auto spool = dir_ / "spool";
  std::filesystem::create_directory(spool);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + c.options);
    for (const char* command : {"transfers", "transfers --format jsonl", "smbus --format jsonl"}) {
      const auto from_file =
          tool_in_shell(std::string(command) + " " + c.file + " " + c.options, dir_.path());
      const auto from_pipe = tool_in_shell(
          std::string(command) + " - " + c.options + " < " + c.file, dir_.path(), "TMPDIR=spool");
      ASSERT_EQ(from_file.status, 0) << from_file.err;
      EXPECT_EQ(from_pipe.status, 0) << from_pipe.err;
      EXPECT_EQ(from_pipe.out, from_file.out);
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(spool));
}

// A UTF-8 byte-order mark before a CSV or a VCD, as some Windows programs write one, is passed
// over, whether the text comes from its file or from a pipe, its format told or given.
TEST_F(StandardInput, ByteOrderMarkBeforeTextIsPassedOver) {
  const std::string program = "\"" I2C_CAPTURE_PROGRAM "\"";
  for (const std::string& file : {std::string("ours.vcd"), std::string("ours.csv")}) {
    SCOPED_TRACE(file);
    const std::string marked = "bom-" + file;
    write_file(dir_ / marked, "\xEF\xBB\xBF" + read_file(dir_ / file));
    const std::string rate = file == "ours.csv" ? " --samplerate 1M" : "";
    const std::string format = file == "ours.csv" ? " -I saleae-csv" : " -I vcd";
    const auto plain = tool_in_shell("transfers " + file + rate, dir_.path());
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_FALSE(plain.out.empty());
    for (const std::string& command :
         {program + " transfers " + marked + rate, program + " transfers " + marked + format + rate,
          program + " transfers -" + rate + " < " + marked,
          "cat " + marked + " | " + program + " transfers -" + format + rate}) {
      SCOPED_TRACE(command);
      const auto r = run_tool("/bin/sh", {"-c", command}, dir_.path());
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, plain.out);
    }
  }
}

// A CSV whose lines end in a CR alone (old Mac exports) reads as with LF, from its file and from
// a pipe.
TEST_F(StandardInput, CsvLinesEndedByACrAlone) {
  write_file(dir_ / "mac.csv", with_cr(read_file(dir_ / "ours.csv")));
  const auto plain = tool_in_shell("transfers ours.csv --samplerate 1M", dir_.path());
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_FALSE(plain.out.empty());
  for (const std::string& args : {std::string("transfers mac.csv --samplerate 1M"),
                                  std::string("transfers - --samplerate 1M < mac.csv")}) {
    SCOPED_TRACE(args);
    const auto r = tool_in_shell(args, dir_.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, plain.out);
  }
}

// A session from a pipe is copied aside: errors name standard input, not the copy; a temporary
// folder that will not do is named.
TEST_F(StandardInput, CopiedSessionErrorsNameStandardInputAndTheTemporaryFolder) {
  write_zip(dir_ / "bad.sr", {{"version", "2"},
                              {"metadata", "[device 1]\nsamplerate=1 MHz\nunitsize=0\n"},
                              {"logic-1-1", "\x03\x03"}});
  const std::string program = "\"" I2C_CAPTURE_PROGRAM "\"";
  std::filesystem::create_directory(dir_ / "spool");
  const auto bad =
      run_tool("/bin/sh", {"-c", "cat bad.sr | " + program + " transfers -"}, dir_.path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err,
            "i2c-capture: standard input: member metadata, line 3: unitsize is 0: a sample needs "
            "at least one byte\n");
  const auto missing =
      run_tool("/bin/sh", {"-c", "cat sigrok-i2c.sr | TMPDIR=no-such " + program + " transfers -"},
               dir_.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("i2c-capture: standard input: a session must be read out of order, "
                             "so it is copied to the temporary folder first, and TMPDIR=no-such "
                             "will not do"),
            std::string::npos)
      << missing.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "spool"));
}

TEST_F(StandardInput, StandardOutputCarriesTheFileAndTheSummaryGoesToStandardError) {
  const auto converted = tool_in_shell("convert - -o - < sigrok-i2c.sr > piped.bin", dir_.path());
  EXPECT_EQ(converted.status, 0) << converted.err;
  EXPECT_EQ(read_file(dir_ / "piped.bin"), read_file(dir_ / "ours.bin"));
  EXPECT_EQ(converted.err.rfind("standard output: 1585 samples at 400 kHz", 0), 0u)
      << converted.err;

  const auto dumped =
      tool_in_shell("export ours.bin -o - --samplerate 400k > piped.vcd", dir_.path());
  EXPECT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_EQ(read_file(dir_ / "piped.vcd"), read_file(dir_ / "ours.vcd"));

  // From a pipe to a pipe: standard input is no file the image could overwrite.
  const auto imaged = tool_in_shell(
      "eeprom - --chip 24c02 -o - --samplerate 400k < ours.bin > piped.img", dir_.path());
  EXPECT_EQ(imaged.status, 0) << imaged.err;
  ASSERT_EQ(tool_in_shell("eeprom ours.bin --chip 24c02 -o image.bin", dir_.path()).status, 0);
  EXPECT_EQ(read_file(dir_ / "piped.img"), read_file(dir_ / "image.bin"));
  EXPECT_NE(imaged.err.find("24c02 at 0x50: 9 of 256 bytes known"), std::string::npos)
      << imaged.err;
}

TEST_F(StandardInput, AFolderOfFilesFromAPipeIsRefusedSayingWhy) {
  const auto r = tool_in_shell("transfers - -I saleae-bin < ours.bin", dir_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("standard input: a saleae-bin export is a folder of files, which a pipe "
                       "cannot carry"),
            std::string::npos)
      << r.err;
}

// Unnamed lines from a pipe cannot be picked, which needs the samples twice: the error says so
// and names the options; a session from a pipe is copied aside, and picked there.
TEST_F(StandardInput, UnnamedLinesFromAPipeAreAskedForOrPickedFromTheCopy) {
  write_file(dir_ / "unnamed.csv", "Time [s],A,B\n0,1,1\n1e-5,1,0\n2e-5,0,0\n3e-5,0,1\n");
  const auto csv = run_tool("/bin/sh",
                            {"-c", "cat unnamed.csv | \"" + std::string(I2C_CAPTURE_PROGRAM) +
                                       "\" transfers - --samplerate 1M"},
                            dir_.path());
  EXPECT_EQ(csv.status, 2);
  EXPECT_NE(csv.err.find("(channels: 0 \"A\", 1 \"B\"); standard input is read once, so its "
                         "lines cannot be picked: name them with --scl and --sda\n"),
            std::string::npos)
      << csv.err;
  const std::filesystem::path session = std::filesystem::path(I2C_SOURCE_DIR) / "tests" / "tool" /
                                        "captures" / "gigabyte_6vle_vxl_i2c.sr";
  const auto sr = run_tool("/bin/sh",
                           {"-c", "cat \"" + session.string() + "\" | \"" +
                                      std::string(I2C_CAPTURE_PROGRAM) + "\" transfers -"},
                           dir_.path());
  EXPECT_EQ(sr.status, 0) << sr.err;
  EXPECT_NE(sr.err.find("SCL from channel 0 \"0\", SDA from channel 3 \"3\""), std::string::npos)
      << sr.err;
}

// Writes `bytes` into the tool's standard input in two parts; true when a whole record came out
// after the first part, while the input was still open.
bool first_record_before_the_input_ends(const std::string& first, const std::string& rest,
                                        const Args& args) {
  int in[2];
  int out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    std::vector<char*> argv{const_cast<char*>(I2C_CAPTURE_PROGRAM)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(I2C_CAPTURE_PROGRAM, argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  EXPECT_EQ(write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  // Bounded only so that a fault cannot hang the suite; the test times nothing.
  std::string got;
  pollfd ready{out[0], POLLIN, 0};
  while (got.find('\n') == std::string::npos && poll(&ready, 1, 20000) == 1) {
    char bytes[256];
    const ssize_t n = read(out[0], bytes, sizeof bytes);
    if (n <= 0) break;
    got.append(bytes, static_cast<std::size_t>(n));
  }
  const bool early = got.find('\n') != std::string::npos;
  EXPECT_EQ(write(in[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  close(in[1]);
  char bytes[4096];
  while (read(out[0], bytes, sizeof bytes) > 0) {
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return early;
}

TEST(LiveDecoding, EachTransferIsListedAsSoonAsItHasEnded) {
  CaptureBuilder bus;
  bus.idle().random_read(0xa0, 0x10, {0x12}).idle();
  const std::size_t first_ends = bus.size();
  bus.random_read(0xa0, 0x20, {0x34}).idle();
  // One byte per sample, as sigrok-cli -O binary writes two lines.
  std::string raw;
  for (const std::uint16_t w : words_of(bus.file_bytes())) raw += static_cast<char>(w & 3u);
  for (const char* command : {"transfers", "smbus"}) {
    for (const char* format : {"text", "jsonl"}) {
      SCOPED_TRACE(std::string(command) + " " + format);
      EXPECT_TRUE(first_record_before_the_input_ends(
          raw.substr(0, first_ends), raw.substr(first_ends),
          {command, "-", "-I", "raw", "--unitsize", "1", "--scl", "0", "--sda", "1", "--samplerate",
           "8M", "--format", format}));
    }
  }
}

}  // namespace
}  // namespace i2c::testing
