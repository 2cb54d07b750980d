// A file that another program cuts short while a reader reads it: every reader says so, naming
// the size the file had when it was opened, rather than taking what it read for the whole file
// (or a cut line for a malformed one).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "capture/reader_fixture.h"
#include "capture/readers.h"
#include "support/zip_writer.h"

namespace i2c::testing {
namespace {

// Levels that change at every sample, so that every format has much to write.
std::uint16_t level(std::size_t i) {
  return static_cast<std::uint16_t>(i % 4);
}

std::string own_capture(std::size_t samples) {
  std::string bytes;
  for (std::size_t i = 0; i < samples; ++i) {
    bytes += static_cast<char>(level(i));
    bytes += '\0';
  }
  return bytes;
}

std::string saleae_csv(std::size_t samples) {
  std::string text = "Time [s],SCL,SDA\n";
  for (std::size_t i = 0; i < samples; ++i) {
    char row[64];
    std::snprintf(row, sizeof row, "%.7f,%u,%u\n", static_cast<double>(i) * 1e-7, level(i) & 1u,
                  level(i) >> 1);
    text += row;
  }
  return text;
}

std::string vcd(std::size_t samples) {
  std::string text =
      "$timescale 1 ns $end\n$scope module top $end\n$var wire 1 ! SCL $end\n"
      "$var wire 1 \" SDA $end\n$upscope $end\n$enddefinitions $end\n";
  for (std::size_t i = 0; i < samples; ++i) {
    text += "#" + std::to_string(i * 100) + "\n" + std::to_string(level(i) & 1u) + "!\n" +
            std::to_string(level(i) >> 1) + "\"\n";
  }
  return text;
}

std::string saleae_binary(std::size_t changes) {
  std::string bytes = "<SALEAE>";
  const auto put = [&](const auto& value) {
    char b[sizeof value];
    std::memcpy(b, &value, sizeof value);
    bytes.append(b, sizeof value);
  };
  put(std::int32_t{0});
  put(std::int32_t{0});
  put(std::uint32_t{0});
  put(0.0);
  put(static_cast<double>(changes) * 1e-6 + 1e-6);
  put(std::uint64_t{changes});
  for (std::size_t i = 0; i < changes; ++i) put(static_cast<double>(i + 1) * 1e-6);
  return bytes;
}

// A session of one stored member of samples, as bytes.
std::string sigrok_session(std::size_t samples) {
  TempDir dir;
  std::string words;
  for (std::size_t i = 0; i < samples; ++i) words += static_cast<char>(level(i));
  write_zip(dir / "s.sr",
            {{"version", "2"},
             {"metadata", "[device 1]\nsamplerate=1 MHz\nunitsize=1\nprobe1=SCL\nprobe2=SDA\n"},
             {"logic-1-1", words}});
  return read_file(dir / "s.sr");
}

TEST(CutShort, EveryReaderSaysTheFileEndsBeforeTheSizeItHadWhenOpened) {
  struct Case {
    const char* name;
    Reader reader;
    std::string bytes;
    capture::ReadOptions options;
  };
  capture::ReadOptions raw;
  raw.unitsize = 1;
  raw.lines = {"0", "1"};
  const std::size_t samples = std::size_t{1} << 20;
  const Case cases[] = {
      {"capture.bin", capture::read_own_capture, own_capture(4 * samples), options()},
      {"capture.raw", capture::read_raw_samples, std::string(8 * samples, '\x03'), raw},
      {"export.csv", capture::read_saleae_csv, saleae_csv(samples), options(nullptr, nullptr, 1e7)},
      {"export.vcd", capture::read_vcd, vcd(samples), options()},
      {"digital_0.bin", capture::read_saleae_binary, saleae_binary(2 * samples),
       options("0", "1", 1e6)},
      {"session.sr", capture::read_sigrok_session, sigrok_session(8 * samples), options()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path file = dir / c.name;
    write_file(file, c.bytes);
    if (std::string(c.name) == "digital_0.bin") write_file(dir / "digital_1.bin", c.bytes);
    // In the middle of a line of the text formats.
    const std::uint64_t cut = c.bytes.size() / 2 + 3;
    bool done = false;
    const auto cut_after_first_piece = [&](std::uint64_t, std::uint64_t) {
      if (!done) std::filesystem::resize_file(file, cut);
      done = true;
    };
    try {
      convert_with(c.reader, std::string(c.name) == "digital_0.bin" ? dir.path() : file, c.options,
                   dir.path(), cut_after_first_piece);
      ADD_FAILURE() << "a cut input was taken as whole";
    } catch (const std::exception& e) {
      EXPECT_TRUE(done);
      EXPECT_NE(std::string(e.what()).find(": the file ends here, short of the " +
                                           std::to_string(c.bytes.size()) +
                                           " bytes it had when it was opened"),
                std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace i2c::testing
