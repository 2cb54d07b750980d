// i2c-capture's command line as a user meets it: help, version and exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tool_runner.h"
#include "support/zip_writer.h"
#include "tool/subcommands.h"

namespace i2c::testing {
namespace {

TEST(CommandLine, HelpVersionAndUsageErrors) {
  TempDir dir;
  const auto help = run_tool(I2C_CAPTURE_PROGRAM, {"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  std::string listed;
  for (const std::string& command : subcommand_names()) {
    listed += (listed.empty() ? "" : ", ") + command;
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
    EXPECT_EQ(run_tool(I2C_CAPTURE_PROGRAM, {command, "--help"}, dir.path()).status, 0) << command;
    // The help is what is asked for, whatever the values beside it.
    const auto beside =
        run_tool(I2C_CAPTURE_PROGRAM, {command, "--from", "soon", "--help"}, dir.path());
    EXPECT_EQ(beside.status, 0) << command << ": " << beside.err;
    EXPECT_NE(beside.out.find("--from"), std::string::npos) << command;
  }
  const auto version = run_tool(I2C_CAPTURE_PROGRAM, {"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("i2c-capture ", 0), 0u) << version.out;

  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{}, {"no-such-command"}, {"--no-such-option"}}) {
    const auto r = run_tool(I2C_CAPTURE_PROGRAM, bad, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(r.err.empty());
  }
  const auto unknown = run_tool(I2C_CAPTURE_PROGRAM, {"frob"}, dir.path());
  EXPECT_EQ(unknown.status, 2);
  // Every subcommand named, then the line's end (CR LF on Windows).
  const std::string said =
      "i2c-capture: unknown subcommand \"frob\"; the subcommands are " + listed;
  EXPECT_EQ(unknown.err.substr(0, unknown.err.find_first_of("\r\n")), said) << unknown.err;
}

// Every option naming a file to write refuses an empty name and a folder alike, on the command
// line, before any input is read.
TEST(CommandLine, OutputThatIsEmptyOrAFolderIsRefusedBeforeTheRun) {
  const std::string example = std::string(I2C_SOURCE_DIR) + "/examples/tmp_ravu.bin";
  const std::vector<std::vector<std::string>> commands{
      {"convert", example, "-o"},
      {"export", example, "--samplerate", "1M", "-o"},
      {"transfers", example, "-o"},
      {"smbus", example, "-o"},
      {"decode", example, "-o"},
      {"timing", example, "--samplerate", "1M", "-o"},
      {"report", example, "--samplerate", "1M", "-o"},
      {"eeprom", example, "--chip", "24c02", "-o"},
      {"eeprom", example, "--chip", "24c02", "--map"},
      {"eeprom", example, "--chip", "24c02", "--report"},
  };
  for (const auto& command : commands) {
    for (const std::string output : {"", "folder", "folder/", "missing/"}) {
      SCOPED_TRACE(command[0] + " " + command.back() + " '" + output + "'");
      TempDir dir;
      std::filesystem::create_directory(dir / "folder");
      std::vector<std::string> args = command;
      args.push_back(output);
      const auto r = run_tool(I2C_CAPTURE_PROGRAM, args, dir.path());
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_NE(r.err.find(output.empty() ? "the file name is empty"
                                          : output + " is a folder; name a file to write"),
                std::string::npos)
          << r.err;
      EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
  }
}

// A value that will not do is refused as the command line is read, before the input is opened: a
// FIFO that nobody writes to is not waited for, and a missing capture does not hide the option's
// fault behind its own.
TEST(CommandLine, OptionValuesAreRefusedBeforeTheInputIsOpened) {
  struct Case {
    std::vector<std::string> args;
    std::string says;  // the start of standard error
  };
  const Case cases[] = {
      {{"transfers", "missing.bin", "--address", "0xA0"}, "i2c-capture: --address: 0xA0 is"},
      {{"smbus", "missing.bin", "--address", "0x80"}, "i2c-capture: --address: 0x80 is"},
      {{"smbus", "missing.bin", "--device", "0x0B"}, "i2c-capture: --device 0x0B: give"},
      {{"eeprom", "missing.bin", "--chip", "24c02", "--page", "12"},
       "i2c-capture: --page: 12 is not a power of two"},
      {{"eeprom", "missing.bin", "--chip", "24c03"}, "i2c-capture: --chip: "},
      {{"timing", "missing.bin", "--samplerate", "12.5"},
       "i2c-capture: --samplerate: \"12.5\" is no whole number of Hz"},
      {{"report", "missing.bin", "-o", "r.html", "--samplerate", "12.5"},
       "i2c-capture: --samplerate: \"12.5\" is no whole number of Hz"},
      {{"decode", "missing.bin", "--samplerate", "fast"},
       "i2c-capture: --samplerate: \"fast\" is not a sample rate"},
      {{"convert", "missing.bin", "--samplerate", "8M\n"},
       "i2c-capture: --samplerate: \"8M\\n\" is not a sample rate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    TempDir dir;
    const auto r = run_tool(I2C_CAPTURE_PROGRAM, c.args, dir.path());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
  }
}

// Counts given with blanks at either end, as scripts give them, read as the number; what is no
// count in range is a usage error naming the option.
TEST(CommandLine, CountsReadByTheOneIntegerParser) {
  TempDir dir;
  const std::string example = std::string(I2C_SOURCE_DIR) + "/examples/tmp_ravu.bin";
  const std::vector<std::string> raw{"transfers", example, "-I", "raw", "--scl", "0", "--sda", "1"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = raw;
    args.insert(args.end(), more.begin(), more.end());
    return run_tool(I2C_CAPTURE_PROGRAM, args, dir.path());
  };
  const auto plain = with({"--unitsize", "2"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_FALSE(plain.out.empty());
  for (const std::vector<std::string>& given : {std::vector<std::string>{"--unitsize", "2 "},
                                                {"--unitsize", " 2"},
                                                {"--unitsize", "0x2"},
                                                {"--unitsize", "2", "--threads", "3 "}}) {
    SCOPED_TRACE(given[1]);
    const auto r = with(given);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, plain.out);
  }
  const struct {
    std::vector<std::string> given;
    std::string said;
  } refused[] = {
      {{"--unitsize", "x"}, "--unitsize: \"x\" is not a number"},
      {{"--unitsize", "2 2"}, "--unitsize: \"2 2\" is not a number"},
      {{"--unitsize", "0"}, "--unitsize: \"0\" is less than 1"},
      {{"--unitsize", "1025"}, "--unitsize: \"1025\" is larger than 1024"},
      {{"--unitsize", "2", "--threads", "0 "}, "--threads: \"0 \" is less than 1"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.said);
    const auto r = with(c.given);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    // The help is shown whatever the value beside it.
    std::vector<std::string> helped = c.given;
    helped.push_back("--help");
    const auto help = with(helped);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("--unitsize"), std::string::npos);
  }
}

// Messages show every byte of what they quote (a NUL does not cut them short) and blame the rate on
// the file that gave it, not on the option.
TEST(CommandLine, MessagesShowEveryByteAndNameWhatGaveTheValue) {
  TempDir dir;
  write_file(dir / "zero.csv", std::string("Tim\0e [s],SCL,SDA\n0,1,1\n", 23));
  const auto nul =
      run_tool(I2C_CAPTURE_PROGRAM,
               {"transfers", "zero.csv", "-I", "saleae-csv", "--samplerate", "1M"}, dir.path());
  EXPECT_EQ(nul.status, 1);
  EXPECT_NE(nul.err.find("the header starts with \"Tim\\x00e [s]\", not \"Time [s]\""),
            std::string::npos)
      << nul.err;
  write_zip(dir / "fast.sr", {{"version", "2"},
                              {"metadata",
                               "[device 1]\nsamplerate=100000000000000000000000000000 "
                               "Hz\nunitsize=1\nprobe1=SCL\nprobe2=SDA\n"},
                              {"logic-1-1", "\x03\x03"}});
  const auto fast = run_tool(I2C_CAPTURE_PROGRAM, {"export", "fast.sr", "-o", "f.vcd"}, dir.path());
  EXPECT_EQ(fast.status, 1);
  EXPECT_NE(fast.err.find("i2c-capture: fast.sr: its sample rate, "), std::string::npos)
      << fast.err;
  EXPECT_EQ(fast.err.find("--samplerate"), std::string::npos) << fast.err;
}

}  // namespace
}  // namespace i2c::testing
