// Headerless samples of --unitsize bytes, as sigrok-cli -O binary writes them.
#include <gtest/gtest.h>

#include "capture/packed_samples.h"
#include "capture/readers.h"
#include "io/output_file.h"
#include "support/capture_builder.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"
#include "tool/convert_harness.h"

namespace i2c::testing {
namespace {

// Packs known bus traffic into raw samples of several widths, with SCL and SDA at chosen bits, and
// checks that reading them gives the same words back. The words pass through PackedSamples alone,
// then through read_raw_samples in-process, then through the program's command line. The other
// tests cover what has to be refused: a file that shrinks while it is read, bad options and a
// length that is no whole number of samples.
std::vector<std::uint16_t> traffic() {
  CaptureBuilder bus;
  bus.idle().random_read(0xa0, 0x00, {0x49, 0x32}).idle(3);
  return bus.words();
}

TEST(RawSamples, PiecesOfAnySizeGiveTheSameCapture) {
  // A sample cut between two pieces is held until its rest arrives.
  const auto words = traffic();
  for (const unsigned unitsize : {1u, 2u, 3u, 8u}) {
    // SCL is the highest bit of the sample and SDA the lowest, bits 23 and 0 at three bytes. In
    // samples of several bytes the lines lie in the first and the last byte, so a piece that ends
    // between them splits the two levels.
    const std::string bytes = pack_samples(words, unitsize, 8 * unitsize - 1, 0, unitsize);
    // With samples of 8 bytes and pieces of 5, the first piece completes nothing; the second
    // brings the missing 3 bytes and leaves 2 for the next sample.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, bytes.size()}) {
      SCOPED_TRACE("unitsize " + std::to_string(unitsize) + ", pieces of " + std::to_string(piece));
      TempDir dir;
      {
        io::OutputFile out(dir / "out.bin");
        capture::CaptureWriter writer(out);
        capture::PackedSamples samples(unitsize, 8 * unitsize - 1, 0, writer);
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
          // The last piece may be shorter than the others.
          const std::size_t n = std::min(piece, bytes.size() - at);
          samples.feed(reinterpret_cast<const unsigned char*>(bytes.data()) + at, n);
        }
        // The bytes are a whole number of samples, so nothing may be left waiting for its rest.
        EXPECT_EQ(samples.pending_bytes(), 0u);
        writer.finish();
        out.commit();
      }
      EXPECT_EQ(words_of(read_file(dir / "out.bin")), words);
    }
  }
}

TEST(RawSamples, ConvertedWithTheGivenBits) {
  const auto words = traffic();
  // SCL lies below SDA in two cases and above it in the other two. Bits count on through the
  // bytes: bit 12 is bit 4 of the second byte, bit 31 the top bit of the fourth.
  const struct {
    unsigned unitsize, scl, sda;
  } cases[] = {{1, 0, 1}, {1, 7, 2}, {2, 12, 5}, {4, 3, 31}};
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "capture.raw", pack_samples(words, c.unitsize, c.scl, c.sda));
    capture::ReadOptions options;
    options.unitsize = c.unitsize;
    // Lines are chosen by text, so the bit numbers go in as strings.
    options.lines = {std::to_string(c.scl), std::to_string(c.sda)};
    const auto got =
        convert_with(capture::read_raw_samples, dir / "capture.raw", options, dir.path());
    EXPECT_EQ(got.words, words) << c.unitsize << " " << c.scl << " " << c.sda;
    EXPECT_EQ(got.summary.lines.scl.number, c.scl);
  }
}

// The progress callback serves as the hook for shortening the file in the middle of the read. The
// reader must notice that fewer bytes came than the file had when opened, and not take the shorter
// input as whole.
TEST(RawSamples, InputCutShortWhileReadIsRefused) {
  TempDir dir;
  const std::uint64_t bytes = std::uint64_t{1} << 20;  // several pieces
  // Each byte is one sample with bits 0 and 1 set, so both lines stay high.
  write_file(dir / "capture.raw", std::string(bytes, '\x03'));
  capture::ReadOptions options;
  options.unitsize = 1;
  options.lines = {"0", "1"};
  bool cut = false;
  const auto cut_after_first_piece = [&](std::uint64_t, std::uint64_t) {
    // The first report has to come before the reader is past byte 300000, or the error couldn't
    // name that byte as the end.
    if (!cut) std::filesystem::resize_file(dir / "capture.raw", 300000);
    cut = true;
  };
  try {
    convert_with(capture::read_raw_samples, dir / "capture.raw", options, dir.path(),
                 cut_after_first_piece);
    ADD_FAILURE() << "a cut input was taken as whole";
  } catch (const std::exception& e) {
    // Only a part of the message is looked for, as the path before the file's name changes with
    // the test's folder.
    EXPECT_NE(std::string(e.what()).find("capture.raw: byte 300000: the file ends here, short of "
                                         "the 1048576 bytes it had when it was opened"),
              std::string::npos)
        << e.what();
  }
}

TEST(RawSamples, FromTheCommandLine) {
  TempDir dir;
  const auto words = traffic();
  // Bits 9 and 8 lie in the second byte of each sample, so a reader that took the bytes in the
  // wrong order would find no traffic.
  write_file(dir / "capture.raw", pack_samples(words, 2, 9, 8));
  // The program runs inside the test's folder, so its messages carry the bare file names.
  const auto r = run_tool(I2C_CAPTURE_PROGRAM,
                          {"convert", "capture.raw", "--format", "raw", "--unitsize", "2", "--scl",
                           "9", "--sda", "8", "--samplerate", "24MHz", "-o", "out.bin"},
                          dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(text_of(r.out), "out.bin: " + std::to_string(words.size()) +
                                " samples at 24 MHz, SCL from channel 9, SDA from channel 8 of "
                                "capture.raw\n");
  EXPECT_EQ(words_of(read_file(dir / "out.bin")), words);
}

TEST(RawSamples, RefusedOptionsAndInputs) {
  TempDir dir;
  // Seven bytes: whole samples at --unitsize 1, but three samples and one byte over at --unitsize
  // 2, hence the error at byte 6.
  write_file(dir / "capture.raw", std::string("\x01\x02\x03\x04\x05\x06\x07", 7));
  const std::vector<std::string> raw{"convert", "capture.raw", "--format", "raw"};
  // Adds to a copy of the common arguments, so no case sees the options of another.
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = raw;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const struct {
    std::vector<std::string> args;
    // 2 where the options themselves are wrong, 1 where the input file is at fault.
    int status;
    const char* message;
  } cases[] = {
      {with({"--scl", "0", "--sda", "1"}), 2, "raw input needs --unitsize N"},
      {with({"--unitsize", "1", "--sda", "1"}), 2,
       "raw input needs --scl and --sda: the bit numbers of the lines in a sample (0 is the "
       "lowest bit of its first byte); --scl is missing"},
      {with({"--unitsize", "1", "--scl", "0", "--sda", "8"}), 2,
       "--sda 8: beyond a sample of 1 byte (bits 0 to 7)"},
      {with({"--unitsize", "1", "--scl", "SCL", "--sda", "1"}), 2,
       "--scl: \"SCL\" is not a number"},
      {with({"--unitsize", "1", "--scl", "3", "--sda", "3"}), 2, "--scl and --sda are both bit 3"},
      {with({"--unitsize", "0", "--scl", "0", "--sda", "1"}), 2, "--unitsize"},
      {with({"--unitsize", "2", "--scl", "0", "--sda", "1"}), 1,
       "capture.raw: byte 6: the file ends 1 byte(s) into a sample of 2 bytes; is --unitsize "
       "right?"},
      {{"convert", "missing.raw", "--format", "raw", "--unitsize", "1", "--scl", "0", "--sda", "1"},
       1,
       "missing.raw: cannot open: "},
  };
  for (const auto& c : cases) expect_refused(c.args, dir.path(), c.status, c.message);
}

}  // namespace
}  // namespace i2c::testing
