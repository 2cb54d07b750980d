// export: our capture as a value change dump, and back again.
#include <gtest/gtest.h>

#include "capture/readers.h"
#include "capture/setting_error.h"
#include "capture/vcd_writer.h"
#include "convert_harness.h"
#include "io/file_error.h"
#include "io/output_file.h"
#include "support/capture_builder.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {
namespace {

// The commands below run in a temporary folder, so the example is named by its place in the source
// tree and only read; each output lands in the temporary folder.
const std::filesystem::path kExample =
    std::filesystem::path(I2C_SOURCE_DIR) / "examples" / "tmp_ravu.bin";

// The unit has to divide the sample period where it can: 8 MHz is 125 ns, so 125 units of 1 ns,
// and 16 GHz is 62.5 ps, so 625 units of 100 fs. Periods such as 24 MHz's 41.666... ns fit no
// decimal unit.
TEST(Export, TimeUnitFromTheRate) {
  const struct {
    double rate;
    const char* timescale;
    std::uint64_t units;  // 0: not a whole number of units
  } cases[] = {
      {8e6, "1 ns", 125}, {1e6, "1 us", 1},     {100e6, "10 ns", 1},   {250e3, "1 us", 4},
      {24e6, "10 ps", 0}, {1, "1 s", 1},        {0.5, "1 s", 2},       {1e9, "1 ns", 1},
      {3e6, "100 ps", 0}, {1.5e6, "100 ps", 0}, {16e9, "100 fs", 625}, {0.01, "100 s", 1},
  };
  for (const auto& c : cases) {
    const capture::VcdTiming t = capture::vcd_timing(c.rate);
    EXPECT_EQ(t.timescale, c.timescale) << c.rate;
    EXPECT_EQ(t.units_per_sample, c.units) << c.rate;
    // With at least 1000 units to a sample, a stamp one unit off is wrong by no more than a
    // thousandth of a sample; at 24 MHz a sample is about 4167 units of 10 ps.
    if (c.units == 0) {
      EXPECT_GE(t.units_per_sample_inexact, 1000) << c.rate;
    }
  }
  // The period here is 0.1 fs, shorter than 1 fs, the finest time unit a VCD can state.
  EXPECT_THROW(capture::vcd_timing(1e16), capture::SettingError);
}

TEST(Export, OneRecordPerChangeAndTheEndStamped) {
  TempDir dir;
  // SCL and SDA high, SDA falls (START), SCL falls, both rise at once, then held.
  const std::string words = to_file_bytes({0x3, 0x3 | 0xfc00, 0x1, 0x0, 0x0, 0x3, 0x3});
  {
    // The inner scope closes the writer and the file before the dump is read back.
    io::OutputFile out(dir / "out.vcd");
    capture::VcdWriter vcd(out, 8e6, "test");
    // The seven samples go in as 3 and 4, the count being in samples and the offset in bytes, 2 to
    // a sample. SCL falls exactly across the seam, so the writer must remember the last levels
    // between calls.
    vcd.append(reinterpret_cast<const unsigned char*>(words.data()), 3);
    vcd.append(reinterpret_cast<const unsigned char*>(words.data()) + 6, 4);
    vcd.finish();
    // Changes are at samples 2, 3 and 5. Bits above the two lines make no record (sample 1), two
    // lines moving together count once, and neither the opening levels nor the end stamp counts.
    // At 125 units a sample the stamps are 250, 375 and 625, and the end is 7 * 125 = 875.
    EXPECT_EQ(vcd.changes(), 3u);
    out.commit();
  }
  EXPECT_EQ(read_file(dir / "out.vcd"),
            "$comment test $end\n"
            "$timescale 1 ns $end\n"
            "$scope module i2c $end\n"
            "$var wire 1 ! SCL $end\n"
            "$var wire 1 \" SDA $end\n"
            "$upscope $end\n"
            "$enddefinitions $end\n"
            "#0\n$dumpvars\n1!\n1\"\n$end\n"
            "#250\n0\"\n"
            "#375\n0!\n"
            "#625\n1!\n1\"\n"
            "#875\n");
}

// Reads a dump back in-process; empty when this build does not read VCD yet.
std::optional<std::vector<std::uint16_t>> read_back(const std::filesystem::path& vcd, double rate,
                                                    const std::filesystem::path& dir) {
  capture::ReadOptions options;
  options.samplerate = rate;
  try {
    return convert_with(capture::read_vcd, vcd, options, dir).words;
  } catch (const std::exception& e) {
    // Only this message becomes an empty result; any other exception goes on and fails the test.
    if (std::string(e.what()).find("not read yet") != std::string::npos) return {};
    throw;
  }
}

TEST(Export, ConvertedBackGivesTheSameLines) {
  // The example's words carry other channels in bits 2 to 15; the dump holds SCL and SDA only.
  TempDir dir;
  const auto example = lines_of(words_of(read_file(kExample)));
  // 3 MHz and 1.5 MHz have no whole number of units to a sample, so their stamps are rounded and
  // must still come back to the right sample. 250 kHz stays last: the convert after the loop reads
  // the dump it leaves.
  for (const double rate : {8e6, 3e6, 1.5e6, 1e9, 250e3}) {
    SCOPED_TRACE(rate);
    const auto r = run_tool(
        I2C_CAPTURE_PROGRAM,
        {"export", kExample.string(), "-o", "back.vcd", "--samplerate", std::to_string(rate)},
        dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto back = read_back(dir / "back.vcd", rate, dir.path());
    if (!back) GTEST_SKIP() << "this build does not read VCD yet";
    EXPECT_EQ(*back, example);
  }
  // And from the command line, into a capture file byte for byte.
  const auto r =
      run_tool(I2C_CAPTURE_PROGRAM, {"convert", "back.vcd", "--samplerate", "250k"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // No output was named, so the capture is written under the default name in the temporary folder.
  EXPECT_EQ(read_file(dir / "tmp_ravu.bin"), to_file_bytes(example));
}

TEST(Export, FromTheCommandLine) {
  TempDir dir;
  CaptureBuilder bus;
  bus.idle().random_read(0xa0, 0x10, {0x12}).idle();
  // The export below names no input and reads this file by its default name.
  write_file(dir / "tmp_ravu.bin", bus.file_bytes());
  const auto r = run_tool(I2C_CAPTURE_PROGRAM, {"export", "-o", "bus.vcd", "--samplerate", "1 MHz"},
                          dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out.rfind("bus.vcd: " + std::to_string(bus.size()) + " samples at 1 MHz (time unit 1 us), ",
                  0),
      0u)
      << r.out;
  const std::string vcd = read_file(dir / "bus.vcd");
  // At 1 MHz a unit is one sample, so the last stamp, the end of the capture, equals the number of
  // samples.
  EXPECT_EQ(vcd.substr(vcd.rfind('#')), "#" + std::to_string(bus.size()) + "\n");
  EXPECT_EQ(r.out.find("downsample"), std::string::npos) << r.out;  // a sample is the unit

  // A finer unit than the sample: how to view it at the real rate.
  const struct {
    const char* rate;
    const char* note;
  } finer[] = {
      {"400k",
       "bus.vcd: a sample is 25 time units of 100 ns; to view it at 400 kHz rather than one "
       "sample a unit: sigrok-cli -I vcd:downsample=25 -i bus.vcd, or in PulseView's Import "
       "Value Change Dump, Downsampling factor 25\n"},
      {"3M", "bus.vcd: a sample is about 3333 time units of 100 ps; to view it at about 3 MHz"},
  };
  // 400 kHz is 2.5 us, exactly 25 units of 100 ns, while 3 MHz is 3333.3 units of 100 ps, hence
  // "about" in its note.
  for (const auto& f : finer) {
    const auto at = run_tool(I2C_CAPTURE_PROGRAM,
                             {"export", "-o", "bus.vcd", "--samplerate", f.rate}, dir.path());
    EXPECT_NE(text_of(at.out).find(f.note), std::string::npos) << at.out;
  }

  // A wrong command line ends with status 2, a file that cannot be opened with 1. The last case
  // gives no input, so its output collides with the default capture.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"export", "--samplerate", "1M"}, 2, "--output is required"},
      {{"export", "-o", "out.vcd"}, 2, "gives no sample rate: give it with --samplerate"},
      {{"export", "-o", "out.vcd", "--samplerate", "0"},
       2,
       "--samplerate: \"0\" is not a sample rate"},
      {{"export", "missing.bin", "-o", "out.vcd", "--samplerate", "1M"},
       1,
       "missing.bin: cannot open: no such file or folder"},
      {{"export", "-o", "tmp_ravu.bin", "--samplerate", "1M"},
       2,
       "-o tmp_ravu.bin: is the capture tmp_ravu.bin; exporting a file onto itself would destroy "
       "it"},
  };
  for (const auto& c : cases) expect_refused(c.args, dir.path(), c.status, c.message, "out.vcd");
}

}  // namespace
}  // namespace i2c::testing
