// The convert command: which format an input is, and what it refuses before reading.
#include <gtest/gtest.h>

#include "capture/formats.h"
#include "convert_harness.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"
#include "tool/commands.h"
#include "tool/tool_error.h"

namespace i2c::testing {
namespace {

using capture::InputFormat;

// The format told of the input `name`, opened for the look.
InputFormat detect(const std::filesystem::path& name) {
  capture::CaptureInput input;
  // Only the name is filled in here, so whatever the look needs from the file it must get through
  // that name. Exceptions pass straight to the caller, and the tests below tell a ToolError from
  // an io::FileError.
  input.name = name;
  return tool::detect_input_format(input);
}

// The cases up to digital_12.bin have no content, so the name alone has to settle them. The later
// names say nothing useful, so the first bytes decide; dump.txt starts with a newline and two
// spaces to show that leading white space is passed over.
TEST(ConvertCommand, FormatToldByNameThenByContent) {
  TempDir dir;
  std::filesystem::create_directories(dir / "saleae");
  write_file(dir / "saleae" / "digital_0.bin", "");
  write_file(dir / "saleae" / "digital_1.bin", "");
  std::filesystem::create_directories(dir / "empty");
  const struct {
    const char* name;
    std::string content;
    InputFormat format;
  } cases[] = {
      {"run.sr", "", InputFormat::Sigrok},
      {"RUN.SR", "", InputFormat::Sigrok},
      {"trace.vcd", "", InputFormat::Vcd},
      {"Trace.VCD", "", InputFormat::Vcd},
      {"export.csv", "", InputFormat::SaleaeCsv},
      {"digital_12.bin", "", InputFormat::SaleaeBinary},
      {"session.zip", std::string("PK\x03\x04", 4) + "rest", InputFormat::Sigrok},
      {"digital.dat", "<SALEAE>\x01", InputFormat::SaleaeBinary},
      {"dump.txt", "\n  $timescale 1ns $end", InputFormat::Vcd},
      {"dump.out", "$date today $end", InputFormat::Vcd},
      {"export.txt", "Time [s],SCL,SDA\r\n", InputFormat::SaleaeCsv},
  };
  for (const auto& c : cases) {
    write_file(dir / c.name, c.content);
    EXPECT_EQ(detect(dir / c.name), c.format) << c.name;
    // Each case leaves the folder as it found it, so no look can be swayed by the file of an
    // earlier case.
    std::filesystem::remove(dir / c.name);
  }
  // A folder of digital_N.bin files is itself an input, and so is one of its files given alone.
  EXPECT_EQ(detect(dir / "saleae"), InputFormat::SaleaeBinary);
  EXPECT_EQ(detect(dir / "saleae" / "digital_1.bin"), InputFormat::SaleaeBinary);

  // The length 4 is needed because the bytes include zeros; without it the string would end after
  // the first byte.
  write_file(dir / "capture.bin", std::string("\x01\x00\x03\x00", 4));  // raw: never guessed
  for (const char* unknown : {"capture.bin", "empty"}) {
    try {
      detect(dir / unknown);
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test by itself.
      ADD_FAILURE() << unknown;
    } catch (const tool::ToolError& e) {
      EXPECT_EQ(e.status(), tool::ExitStatus::BadUsage);
      EXPECT_NE(std::string(e.what()).find("give --format sr|vcd|saleae-csv|saleae-bin|raw"),
                std::string::npos)
          << e.what();
    }
  }
  try {
    // The .sr ending alone does not settle a file that is absent: the look still fails, with a
    // FileError that tool_error_of maps to BadInput rather than BadUsage.
    detect(dir / "missing.sr");
    ADD_FAILURE();
  } catch (const io::FileError& e) {
    EXPECT_EQ(tool::tool_error_of(e).status(), tool::ExitStatus::BadInput);
  }
}

// Status 2 marks a command line or input choice that cannot work, status 1 a path that cannot be
// opened or created.
TEST(ConvertCommand, RefusedBeforeAnythingIsWritten) {
  TempDir dir;
  write_file(dir / "capture.bin", std::string("\x01\x00\x03\x00", 4));
  write_file(dir / "run.vcd", "$timescale 1 ns $end\n");
  std::filesystem::create_directories(dir / "folder");
  const std::vector<std::string> raw{"--format", "raw", "--unitsize", "2",
                                     "--scl",    "0",   "--sda",      "1"};
  // With as_raw the format options are complete, so the output path is the only thing left to
  // refuse.
  const auto convert = [&](std::vector<std::string> args, bool as_raw = false) {
    args.insert(args.begin(), "convert");
    if (as_raw) args.insert(args.end(), raw.begin(), raw.end());
    return args;
  };
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {convert({"capture.bin"}), 2,
       "capture.bin: cannot tell the format of this file; give --format "
       "sr|vcd|saleae-csv|saleae-bin|raw (raw samples also need --unitsize)"},
      {convert({"folder"}), 2, "folder: a folder without Saleae digital_N.bin files"},
      {convert({"missing.sr"}), 1, "missing.sr: cannot open: no such file or folder"},
      {convert({}), 2, "INPUT is required"},
      {convert({"capture.bin", "--format", "zip"}), 2, "--input-format"},
      {convert({"run.vcd", "--unitsize", "2"}), 2, "--unitsize is for raw input only"},
      {convert({"run.vcd", "--samplerate", "fast"}), 2,
       "--samplerate: \"fast\" is not a sample rate"},
      {convert({"capture.bin", "-o", "capture.bin"}, true), 2,
       "-o capture.bin: is the input capture.bin; converting a file onto itself would destroy it"},
      {convert({"capture.bin", "-o", "./folder/../capture.bin"}, true), 2,
       "converting a file onto itself"},
      {convert({"capture.bin", "-o", "folder"}, true), 2, "--output: folder is a folder"},
      {convert({"capture.bin", "-o", "no/such/folder/out.bin"}, true), 1,
       "no/such/folder/out.bin: cannot create a file beside it"},
  };
  // Cases without -o would write tmp_ravu.bin, the name expect_refused removes or fills by
  // default; for the others, its comparison of the whole folder still shows a changed capture.bin.
  for (const auto& c : cases) expect_refused(c.args, dir.path(), c.status, c.message);
}

TEST(ConvertCommand, ReplacesAnExistingOutputWhenDone) {
  TempDir dir;
  write_file(dir / "capture.bin", std::string("\x01\x02\x03", 3));
  // No -o is given below, so this default output is the file to be replaced. It is 16 bytes long
  // and the new capture 6, so a tail left from the old content would show.
  write_file(dir / "tmp_ravu.bin", "an older capture");
  const auto r = run_tool(
      I2C_CAPTURE_PROGRAM,
      {"convert", "capture.bin", "--format", "raw", "--unitsize", "1", "--scl", "0", "--sda", "1"},
      dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // Each one-byte sample becomes a 16-bit little-endian word with SCL in bit 0 and SDA in bit 1:
  // 0x02 becomes the bytes 02 00.
  EXPECT_EQ(read_file(dir / "tmp_ravu.bin"), std::string("\x01\x00\x02\x00\x03\x00", 6));
  EXPECT_EQ(folder_content(dir.path()).size(), 2u);  // no temporary file left beside it
}

}  // namespace
}  // namespace i2c::testing
