// Lines found when the names do not say, and warnings when the lines read look wrong.
#include <gtest/gtest.h>

#include <cstdio>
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

// A Saleae CSV of three unnamed columns at 1 MHz: SDA, a line that only rises once, and SCL.
std::string three_columns(const std::vector<std::uint16_t>& words) {
  std::string text = "Time [s],Channel 0,Channel 1,Channel 2\n";
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Each word is one row 1 µs after the last, so at 1 MHz a row is one sample and six decimals
    // hold its time exactly. Bit 1 of the word goes to channel 0 and bit 0 to channel 2: word 2 at
    // i = 12 gives "0.000012,1,1,0".
    char row[64];
    std::snprintf(row, sizeof row, "%.6f,%u,%u,%u\n", static_cast<double>(i) / 1e6,
                  (words[i] >> 1) & 1u, i > 10 ? 1u : 0u, words[i] & 1u);
    text += row;
  }
  return text;
}

// Twelve random reads of the device at 0xa0. Each sends two acknowledged address bytes, one to
// write the word address and one to read, which makes the 24 that the messages below count.
std::vector<std::uint16_t> busy_bus() {
  CaptureBuilder bus;
  bus.idle();
  for (int i = 0; i < 12; ++i) bus.random_read(0xa0, static_cast<std::uint8_t>(i), {1, 2}).idle();
  return lines_of(words_of(bus.file_bytes()));
}

TEST(LinePick, ThePairWithTheMostAcknowledgedAddressBytesIsReadAndSaid) {
  TempDir dir;
  write_file(dir / "bus.csv", three_columns(busy_bus()));
  const auto picked =
      run_tool(I2C_CAPTURE_PROGRAM, {"transfers", "bus.csv", "--samplerate", "1M"}, dir.path());
  const auto asked = run_tool(
      I2C_CAPTURE_PROGRAM,
      {"transfers", "bus.csv", "--samplerate", "1M", "--scl", "2", "--sda", "0"}, dir.path());
  ASSERT_EQ(picked.status, 0) << picked.err;
  EXPECT_EQ(picked.out, asked.out);
  EXPECT_EQ(text_of(picked.err),
            "i2c-capture: no channel is named SCL or SDA: SCL from channel 2 \"Channel 2\", SDA "
            "from channel 0 \"Channel 0\" (picked: at least 16 address bytes acknowledged)\n");
  const auto converted =
      run_tool(I2C_CAPTURE_PROGRAM, {"convert", "bus.csv", "--samplerate", "1M", "-o", "bus.bin"},
               dir.path());
  EXPECT_NE(converted.out.find("SCL from channel 2 \"Channel 2\", SDA from channel 0 \"Channel "
                               "0\" of bus.csv (picked: at least 16 address bytes acknowledged)"),
            std::string::npos)
      << converted.out;
}

// Every pair is a read of its own: beyond 16 unnamed channels the lines are asked for, at once.
TEST(LinePick, TooManyUnnamedChannelsAreAskedForInsteadOfTried) {
  TempDir dir;
  const std::vector<std::uint16_t> words = busy_bus();
  for (const int columns : {16, 17, 1000}) {
    SCOPED_TRACE(columns);
    std::string text = "Time [s]";
    for (int c = 0; c < columns; ++c) text += ",Channel " + std::to_string(c);
    text += "\n";
    for (std::size_t i = 0; i < words.size(); ++i) {
      char time[32];
      std::snprintf(time, sizeof time, "%.6f", static_cast<double>(i) / 1e6);
      text += time;
      // SCL in the last column, SDA in the one before it; the others stay low.
      for (int c = 0; c < columns; ++c) {
        const unsigned level = c == columns - 1   ? words[i] & 1u
                               : c == columns - 2 ? (words[i] >> 1) & 1u
                                                  : 0u;
        text += level != 0 ? ",1" : ",0";
      }
      text += "\n";
    }
    write_file(dir / "wide.csv", text);
    const auto r =
        run_tool(I2C_CAPTURE_PROGRAM, {"transfers", "wide.csv", "--samplerate", "1M"}, dir.path());
    if (columns <= 16) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.err.find("SCL from channel " + std::to_string(columns - 1)), std::string::npos)
          << r.err;
    } else {
      EXPECT_EQ(r.status, 2);
      EXPECT_NE(r.err.find("; " + std::to_string(columns) +
                           " channels are too many to try every pair of (at most 16): name the "
                           "lines with --scl and --sda"),
                std::string::npos)
          << r.err.substr(0, 300);
    }
  }
}

// A sigrok session of `probes` unnamed probes ("0", "1", ...) in samples of `unitsize` bytes,
// with buses on pairs of them, each beginning at a sample of its own (the bus idles high before
// and after); the other channels stay low.
struct PlacedBus {
  unsigned scl, sda;
  int reads;
  std::size_t from;
};
void write_unnamed_session(const std::filesystem::path& file, unsigned unitsize, unsigned probes,
                           const std::vector<PlacedBus>& buses) {
  std::vector<std::vector<std::uint16_t>> words;
  std::size_t samples = 0;
  for (const PlacedBus& b : buses) {
    CaptureBuilder bus;
    bus.idle();
    for (int i = 0; i < b.reads; ++i) bus.random_read(0xa0, static_cast<std::uint8_t>(i), {1});
    words.push_back(lines_of(words_of(bus.idle().file_bytes())));
    samples = std::max(samples, b.from + words.back().size());
  }
  std::string bytes(samples * unitsize, '\0');
  for (std::size_t i = 0; i < samples; ++i) {
    for (std::size_t k = 0; k < buses.size(); ++k) {
      const PlacedBus& b = buses[k];
      const bool inside = i >= b.from && i - b.from < words[k].size();
      const unsigned w = inside ? words[k][i - b.from] : 3u;
      for (const auto& [bit, high] : {std::pair{b.scl, (w & 1u) != 0}, {b.sda, (w & 2u) != 0}}) {
        if (high && bit < 8 * unitsize)
          bytes[i * unitsize + bit / 8] |= static_cast<char>(1u << (bit % 8));
      }
    }
  }
  std::string meta =
      "[device 1]\ncapturefile=logic-1\nsamplerate=1 MHz\ntotal probes=" + std::to_string(probes) +
      "\nunitsize=" + std::to_string(unitsize) + "\n";
  for (unsigned p = 0; p < probes; ++p) {
    meta += "probe" + std::to_string(p + 1) + "=" + std::to_string(p) + "\n";
  }
  write_zip(file, {{"version", "2"}, {"metadata", meta}, {"logic-1-1", bytes, true}});
}

// The pairs of a session's channels tried in one read: the first pair (SCL by channel number,
// then SDA) with the most acknowledged address bytes, as when each pair was read alone.
TEST(LinePick, EveryPairOfASessionIsTriedInOneRead) {
  TempDir dir;
  const struct {
    const char* what;
    unsigned unitsize, probes;
    std::vector<PlacedBus> buses;
    unsigned scl, sda;
    const char* picked;
  } cases[] = {
      // The later pair has enough first; the earlier one still wins when it gets enough.
      {"first in order, not first to have enough",
       1,
       8,
       {{2, 3, 12, 0}, {0, 1, 12, 40000}},
       0,
       1,
       "at least 16"},
      {"the most below enough", 1, 8, {{4, 6, 3, 0}, {7, 5, 5, 0}}, 7, 5, "10"},
      {"bits in a sample's second byte", 2, 16, {{14, 9, 12, 1000}}, 14, 9, "at least 16"},
      // Probes 9 and 10 are beyond a sample of one byte: read low, as sigrok reads them.
      {"probes beyond the sample", 1, 10, {{5, 2, 12, 0}}, 5, 2, "at least 16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_unnamed_session(dir / "s.sr", c.unitsize, c.probes, c.buses);
    const auto picked = run_tool(I2C_CAPTURE_PROGRAM, {"transfers", "s.sr"}, dir.path());
    ASSERT_EQ(picked.status, 0) << picked.err;
    const std::string scl = std::to_string(c.scl);
    const std::string sda = std::to_string(c.sda);
    EXPECT_EQ(text_of(picked.err),
              "i2c-capture: no channel is named SCL or SDA: SCL from channel " + scl + " \"" + scl +
                  "\", SDA from channel " + sda + " \"" + sda + "\" (picked: " + c.picked +
                  " address bytes acknowledged)\n");
    const auto asked = run_tool(I2C_CAPTURE_PROGRAM,
                                {"transfers", "s.sr", "--scl", scl, "--sda", sda}, dir.path());
    EXPECT_EQ(picked.out, asked.out);
  }
}

// A VCD's vector is no line: its pairs are not tried, and the scalars' are, in the same read.
TEST(LinePick, AVcdsVectorIsNoLineToPick) {
  TempDir dir;
  const std::vector<std::uint16_t> words = busy_bus();
  std::string vcd =
      "$timescale 1us $end\n$scope module top $end\n$var wire 1 ! a $end\n"
      "$var wire 4 \" count $end\n$var wire 1 # b $end\n$upscope $end\n$enddefinitions $end\n";
  unsigned before = 4;  // neither line
  for (std::size_t i = 0; i < words.size(); ++i) {
    const unsigned w = words[i];
    if (w == before) continue;
    vcd += "#" + std::to_string(i) + "\n" + std::to_string((w >> 1) & 1u) + "!\n" +
           std::to_string(w & 1u) + "#\nb" + std::to_string(i % 2) + " \"\n";
    before = w;
  }
  write_file(dir / "bus.vcd", vcd);
  const auto picked = run_tool(I2C_CAPTURE_PROGRAM, {"transfers", "bus.vcd"}, dir.path());
  ASSERT_EQ(picked.status, 0) << picked.err;
  EXPECT_NE(picked.err.find("SCL from channel 2 \"b\", SDA from channel 0 \"a\" (picked: at "
                            "least 16 address bytes acknowledged)"),
            std::string::npos)
      << picked.err;
  const auto asked = run_tool(I2C_CAPTURE_PROGRAM,
                              {"transfers", "bus.vcd", "--scl", "b", "--sda", "a"}, dir.path());
  EXPECT_EQ(picked.out, asked.out);
}

TEST(LinePick, MissingLinesAreNamedTogetherWithTheChannels) {
  TempDir dir;
  // Nothing acknowledged on any pair, and a pipe that cannot be read twice: the error stays.
  write_file(dir / "quiet.csv", "Time [s],Channel 0,Channel 1\n0,1,1\n1e-3,1,0\n");
  const std::string both =
      "no channel is named SCL; choose it with --scl; no channel is named SDA; choose it with "
      "--sda (channels: 0 \"Channel 0\", 1 \"Channel 1\")";
  for (const Args& args : {Args{"transfers", "quiet.csv"}, Args{"eeprom", "quiet.csv"},
                           Args{"export", "quiet.csv", "-o", "q.vcd"}}) {
    Args with = args;
    // At 1 MHz the second row, at 1 ms, is sample 1000. Channel 0 stays high and channel 1 falls
    // once, so neither can clock a byte.
    with.insert(with.end(), {"--samplerate", "1M"});
    // eeprom also gets a chip, so that the lines are the only thing left to choose.
    if (args[0] == "eeprom") with.insert(with.end(), {"--chip", "24c02"});
    const auto r = run_tool(I2C_CAPTURE_PROGRAM, with, dir.path());
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_NE(r.err.find("quiet.csv: " + both +
                         "; no pair of them shows an acknowledged I2C "
                         "address byte"),
              std::string::npos)
        << r.err;
  }
}

TEST(LineCheck, LinesThatLookWrongAreWarnedOfWithTheLikelyCause) {
  TempDir dir;
  write_file(dir / "bus.csv", three_columns(busy_bus()));
  std::string together;  // both lines change at every sample
  // The explicit length 2 keeps the zero bytes, at which a plain C string would end. Samples
  // alternate between 0 and 3, so 4000 of them give 3999 changes of both lines at once.
  for (int i = 0; i < 4000; ++i) together += std::string(i % 2 ? "\x03\x00" : "\x00\x00", 2);
  write_file(dir / "together.bin", together);
  // Two bytes a sample: 4000 bytes are 2000 samples with both lines high.
  write_file(dir / "idle.bin", std::string(4000, '\x03'));
  // The first two cases run the same command and look for two parts of its warning, the evidence
  // and the advice. The last takes as SCL the channel that rises only once, so no byte is ever
  // clocked.
  const struct {
    Args args;
    std::string warning;
  } cases[] = {
      {{"bus.csv", "--samplerate", "1M", "--scl", "0", "--sda", "2"},
       "SCL and SDA look swapped: swapped, 24 address bytes are acknowledged in the first"},
      {{"bus.csv", "--samplerate", "1M", "--scl", "0", "--sda", "2"}, "try --scl 2 --sda 0"},
      {{"together.bin"}, "undersampled: SDA changes in the same sample as SCL 3999 times"},
      {{"idle.bin"}, "SCL (channel 0 \"SCL\") never changes in the first 2000 samples"},
      {{"bus.csv", "--samplerate", "1M", "--scl", "1", "--sda", "0"},
       "no I2C traffic that a device acknowledges on these lines"},
  };
  for (const auto& c : cases) {
    Args args{"transfers"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = run_tool(I2C_CAPTURE_PROGRAM, args, dir.path());
    // A doubtful choice of lines only warns: the exit status stays 0.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("i2c-capture: warning: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
  }
  // The right lines must give no warning at all, so standard error is compared whole.
  const auto good = run_tool(
      I2C_CAPTURE_PROGRAM,
      {"transfers", "bus.csv", "--samplerate", "1M", "--scl", "2", "--sda", "0"}, dir.path());
  EXPECT_EQ(good.err, "");
}

}  // namespace
}  // namespace i2c::testing
