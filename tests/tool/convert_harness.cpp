/*
 * Runs readers and the built tool for the tests and turns what they produce into values that can
 * be compared. A reader's output goes through a real capture file and comes back as 16-bit words,
 * while packing goes the other way, from words to the samples of a foreign format. The refusal
 * check rests on two listings of the same folder, taken just before and just after a run. Nothing
 * is shared between calls except the files in the folder the caller passes.
 */
#include "convert_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "io/output_file.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {

Converted convert_with(Reader reader, const std::filesystem::path& input,
                       const capture::ReadOptions& options, const std::filesystem::path& dir,
                       const capture::ReadProgress& progress) {
  const auto file = dir / "converted.bin";
  Converted result;
  {
    // The inner block destroys the writer and then the file before the result is read back. A
    // reader that throws skips both finish and commit, and the exception reaches the test.
    io::OutputFile out(file);
    capture::CaptureWriter writer(out);
    result.summary = capture::read_named(reader, input, options, writer, progress);
    // The writer must finish before the commit, so that the committed file holds everything it was
    // given.
    writer.finish();
    out.commit();
  }
  result.words = words_of(read_file(file));
  std::filesystem::remove(file);
  return result;
}

std::vector<std::uint16_t> words_of(const std::string& file_bytes) {
  // An odd last byte is dropped: 5 bytes give 2 words.
  std::vector<std::uint16_t> words(file_bytes.size() / 2);
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The casts to unsigned char stop a byte of 0x80 or more from being sign-extended where char
    // is signed. The bytes 03 80 give 0x8003.
    words[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(file_bytes[2 * i]) |
                                          static_cast<unsigned char>(file_bytes[2 * i + 1]) << 8);
  }
  return words;
}

std::vector<std::uint16_t> lines_of(std::vector<std::uint16_t> words) {
  for (auto& w : words) w &= 3u;
  return words;
}

std::string pack_samples(const std::vector<std::uint16_t>& words, unsigned unitsize,
                         unsigned scl_bit, unsigned sda_bit, std::uint32_t seed) {
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 noise(seed);
  std::string bytes;
  for (const std::uint16_t w : words) {
    std::string sample(unitsize, '\0');
    for (auto& b : sample) b = static_cast<char>(noise());
    auto put = [&](unsigned bit, bool high) {
      // Bit 10 is mask 0x04 of byte 1. The level is set or cleared explicitly because noise
      // already fills the byte. Both bit numbers must be below 8 * unitsize, as the index is not
      // checked.
      auto& b = reinterpret_cast<unsigned char&>(sample[bit / 8]);
      b = static_cast<unsigned char>(high ? b | (1u << (bit % 8)) : b & ~(1u << (bit % 8)));
    };
    put(scl_bit, (w & 1u) != 0);
    put(sda_bit, (w & 2u) != 0);
    bytes += sample;
  }
  return bytes;
}

std::string text_of(std::string out) {
  out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
  return out;
}

std::vector<std::pair<std::string, std::string>> folder_content(const std::filesystem::path& dir) {
  std::vector<std::pair<std::string, std::string>> content;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    content.emplace_back(std::filesystem::relative(entry.path(), dir).generic_string(),
                         read_file(entry.path()));
  }
  // Directory iteration has no fixed order, so two listings can be compared only once sorted.
  // Empty folders do not appear in them.
  std::sort(content.begin(), content.end());
  return content;
}

void expect_refused(const std::vector<std::string>& args, const std::filesystem::path& dir,
                    int status, const std::string& message, const std::string& output) {
  std::string joined;
  for (const auto& a : args) joined += " " + a;
  for (const bool existing : {false, true}) {
    SCOPED_TRACE("i2c-capture" + joined + (existing ? " (output exists)" : ""));
    std::error_code ignored;
    std::filesystem::remove(dir / output, ignored);
    if (existing) write_file(dir / output, "an older capture");
    // Taken after the older output is in place, so the later comparison also proves that file was
    // neither removed nor rewritten.
    const auto before = folder_content(dir);
    const ToolResult r = run_tool(I2C_CAPTURE_PROGRAM, args, dir);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, status);
    // Our own errors are one line; CLI11's add a hint to run --help.
    const std::string first_line = r.err.substr(0, r.err.find('\n'));
    EXPECT_NE(first_line.find(message), std::string::npos) << r.err;
    if (r.err.rfind("i2c-capture: ", 0) == 0) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(folder_content(dir), before);
    std::filesystem::remove(dir / output, ignored);
  }
}

}  // namespace i2c::testing
