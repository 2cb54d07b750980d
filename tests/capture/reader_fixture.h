// Runs one of the capture readers in-process, into a capture in a test's folder, and shows the
// samples it wrote as a text of digits, one per sample: SCL + 2 × SDA, "?" for a word with any
// other bit set.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capture/readers.h"
#include "io/file_error.h"
#include "io/output_file.h"
#include "support/temp_dir.h"
#include "tool/convert_harness.h"
#include "tool/tool_error.h"

namespace i2c::testing {

// What a reader wrote, as that text of digits.
struct ConvertedLevels {
  capture::ReadSummary summary;
  std::string samples;
};

inline std::string samples_of(const std::vector<std::uint16_t>& words) {
  std::string samples;
  for (const std::uint16_t word : words) samples += word <= 3 ? static_cast<char>('0' + word) : '?';
  return samples;
}

// Samples as a test writes them, grouped by spaces: levels("3 1 000") is "31000".
inline std::string levels(const std::string& grouped) {
  std::string samples;
  for (char c : grouped) {
    if (c != ' ') samples += c;
  }
  return samples;
}

// `count` samples of one level: SCL + 2 × SDA.
inline std::string run(unsigned level, std::size_t count) {
  return std::string(count, static_cast<char>('0' + level));
}

// The progress a reader reports: bytes done, never past the total, up to all of it.
class ProgressRecord {
 public:
  capture::ReadProgress callback() {
    return [this](std::uint64_t done, std::uint64_t total) {
      EXPECT_LE(done, total);
      EXPECT_GE(done, done_);
      done_ = done;
      total_ = total;
      ++calls_;
    };
  }
  std::uint64_t done() const { return done_; }
  std::uint64_t total() const { return total_; }
  unsigned calls() const { return calls_; }

 private:
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
  unsigned calls_ = 0;
};

inline capture::ReadOptions options(const char* scl = nullptr, const char* sda = nullptr,
                                    double samplerate = 0) {
  capture::ReadOptions o;
  if (scl != nullptr) o.lines.scl = scl;
  if (sda != nullptr) o.lines.sda = sda;
  o.samplerate = samplerate;
  return o;
}

inline ConvertedLevels convert(Reader reader, const std::filesystem::path& input,
                               const capture::ReadOptions& options,
                               const std::filesystem::path& dir,
                               const capture::ReadProgress& progress = {}) {
  const Converted c = convert_with(reader, input, options, dir, progress);
  return {c.summary, samples_of(c.words)};
}

// The error the reader gives, or "no error"; and that it leaves no output file behind.
inline std::string error_of(Reader reader, const std::filesystem::path& input,
                            const capture::ReadOptions& options, const std::filesystem::path& dir,
                            tool::ExitStatus* status = nullptr) {
  std::string message = "no error";
  const auto record = [&](const tool::ToolError& e) {
    message = e.what();
    if (status != nullptr) *status = e.status();
  };
  {
    io::OutputFile file(dir / "converted.bin");
    capture::CaptureWriter writer(file);
    try {
      capture::read_named(reader, input, options, writer, {});
      writer.finish();
      file.commit();
    } catch (const io::FileError& e) {
      record(tool::tool_error_of(e));
    } catch (const io::RequestError& e) {
      record(tool::tool_error_of(e));
    } catch (const capture::SettingError& e) {
      record(tool::tool_error_of(e));
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().rfind("converted.bin", 0), std::string::npos)
        << entry.path() << " left behind after: " << message;
  }
  return message;
}

}  // namespace i2c::testing
