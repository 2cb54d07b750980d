// Slices of a capture of fixed-width samples read at any place through the file opened when it
// was looked at: the words the decoder is given, how a read past the end ends, and that the file
// read is the one opened even when its name has gone to another since.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/bus/sample_slices.h"
#include "capture/setting_error.h"
#include "support/name_taken.h"
#include "support/temp_dir.h"

namespace i2c::analysis {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Samples of `unitsize` bytes; sample i holds i * 5 + byte * 3 in each byte.
std::string samples_of(std::size_t count, unsigned unitsize) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) {
    for (unsigned b = 0; b < unitsize; ++b) bytes += static_cast<char>(i * 5 + b * 3);
  }
  return bytes;
}

capture::CaptureInput input_of(const fs::path& file, unsigned unitsize) {
  capture::CaptureInput in;
  in.name = file;
  if (unitsize != 2) {
    in.format = capture::InputFormat::Raw;
    in.options.unitsize = unitsize;
    in.options.lines.scl = "3";
    in.options.lines.sda = "9";
  }
  return in;
}

// The words read_input gives for sample i of samples_of(): the bytes as they are for our format,
// else SCL from bit 3 and SDA from bit 9.
std::string words_of(const std::string& bytes, std::size_t first, std::size_t count,
                     unsigned unitsize) {
  std::string words;
  for (std::size_t i = first; i < first + count; ++i) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data()) + i * unitsize;
    if (unitsize == 2) {
      words.append(reinterpret_cast<const char*>(s), 2);
      continue;
    }
    words += static_cast<char>(((s[0] >> 3) & 1u) | (((s[1] >> 1) & 1u) << 1));
    words += '\0';
  }
  return words;
}

std::string words_read(const SliceRead& r) {
  return std::string(reinterpret_cast<const char*>(r.words), 2 * r.count);
}

TEST(SampleSlices, ReadsAnySliceAndEndsAtTheEndAsReadInputDoes) {
  constexpr std::size_t kSamples = 1000;
  for (const unsigned unitsize : {2u, 3u}) {
    SCOPED_TRACE(unitsize);
    TempDir dir;
    const std::string bytes = samples_of(kSamples, unitsize);
    testing::write_file(dir / "cap.bin", bytes);
    const auto in = input_of(dir / "cap.bin", unitsize);
    const auto fixed = fixed_width_input(in, capture::format_of_input(in));
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->samples(), kSamples);
    const auto reader = open_slices(*fixed, 64);
    // Out of order, as workers take blocks, then one reaching past the end.
    for (const std::uint64_t first : {std::uint64_t{640}, std::uint64_t{0}, std::uint64_t{333}}) {
      SCOPED_TRACE(first);
      const SliceRead r = reader->read(first, 64);
      EXPECT_TRUE(r.whole);
      EXPECT_FALSE(r.error);
      EXPECT_EQ(words_read(r), words_of(bytes, first, 64, unitsize));
    }
    const SliceRead r = reader->read(kSamples - 10, 64);
    EXPECT_FALSE(r.whole);
    EXPECT_EQ(words_read(r), words_of(bytes, kSamples - 10, 10, unitsize));
    if (unitsize == 2) {
      EXPECT_FALSE(r.error);  // our capture just ends at its size
    } else {
      // Raw samples are the file's length when looked at: short of it, the file was cut.
      ASSERT_TRUE(r.error);
      EXPECT_THROW(std::rethrow_exception(r.error), capture::SettingError);
    }
  }
}

TEST(SampleSlices, NoneForWhatIsNotAFileOfFixedWidthSamples) {
  TempDir dir;
  testing::write_file(dir / "cap.bin", samples_of(100, 2));
  capture::CaptureInput lines_given = input_of(dir / "cap.bin", 2);
  lines_given.options.lines.scl = "1";
  const std::vector<std::pair<capture::CaptureInput, capture::InputFormat>> cases = {
      {input_of(dir / "missing.bin", 2), capture::InputFormat::Capture},
      {input_of(dir.path(), 2), capture::InputFormat::Capture},
      {input_of(dir / "cap.bin", 2), capture::InputFormat::Vcd},
      {lines_given, capture::InputFormat::Capture},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(fixed_width_input(cases[i].first, cases[i].second));
  }
}

#if !defined(_WIN32)
// Windows neither renames over nor deletes a file another program holds open without sharing
// its deletion, and its C library opens files so.

TEST(SampleSlices, ReadsTheFileOpenedAfterItsNameWentToAnother) {
  const std::string opened_bytes = samples_of(500, 2);
  const std::string other_bytes = samples_of(700, 2).substr(6);
  for (const auto& c : testing::name_takings()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_file(dir / "cap.bin", opened_bytes);
    const auto fixed =
        fixed_width_input(input_of(dir / "cap.bin", 2), capture::InputFormat::Capture);
    ASSERT_TRUE(fixed);
    c.take(dir / "cap.bin", other_bytes);
    ASSERT_EQ(testing::read_file(dir / "cap.bin"), other_bytes);
    // A reader made after the name went, which by name would find the other file.
    const auto reader = open_slices(*fixed, 100);
    for (const std::uint64_t first : {std::uint64_t{400}, std::uint64_t{0}}) {
      const SliceRead r = reader->read(first, 100);
      EXPECT_TRUE(r.whole);
      EXPECT_EQ(words_read(r), opened_bytes.substr(2 * first, 200));
    }
  }
}
#endif

}  // namespace
}  // namespace i2c::analysis
