#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "capture/packed_samples.h"
#include "capture/readers.h"
#include "capture/setting_error.h"
#include "capture/text_values.h"
#include "io/file_error.h"

namespace i2c::capture {
namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 22;

// Raw samples carry no channel names: a line is chosen by its bit number.
Channel raw_bit(const std::optional<std::string>& asked, Setting line, unsigned unitsize) {
  if (!asked) {
    throw request_error("", "raw input needs " + Setting::Scl + " and " + Setting::Sda +
                                ": the bit numbers of the lines in a sample (0 is the lowest "
                                "bit of its first byte); " +
                                line + " is missing");
  }
  const unsigned bits = 8 * unitsize;
  std::uint64_t value = 0;
  if (!read_integer(*asked, value)) {
    throw request_error("", line + ": " + io::in_quotes(*asked) + " is not a number");
  }
  if (value > 0xffffffffu) {
    throw request_error("", line + ": " + *asked + " is larger than 4294967295");
  }
  const auto bit = static_cast<unsigned>(value);
  if (bit >= bits) {
    throw request_error("", line + " " + *asked + ": beyond a sample of " +
                                std::to_string(unitsize) + (unitsize == 1 ? " byte" : " bytes") +
                                " (bits 0 to " + std::to_string(bits - 1) + ")");
  }
  return Channel{bit, ""};
}

class RawFile {
 public:
  explicit RawFile(const std::filesystem::path& file) : name_(file.string()) {
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) {
      throw io::FileError(name_, "", "is a folder, not a file of raw samples");
    }
    stream_ = std::fopen(name_.c_str(), "rb");
    if (stream_ == nullptr) {
      throw io::FileError(name_, "", std::string("cannot open: ") + std::strerror(errno));
    }
    size_ = std::filesystem::file_size(file, error);
    if (error) size_ = 0;  // only the progress line needs it
  }
  ~RawFile() { std::fclose(stream_); }
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;

  std::uint64_t size() const { return size_; }

  // Returns the bytes read, 0 at the end of the file.
  std::size_t read(unsigned char* into, std::size_t room, std::uint64_t offset) {
    const std::size_t got = std::fread(into, 1, room, stream_);
    if (got == 0 && std::ferror(stream_) != 0) {
      throw io::FileError(name_, io::at_byte(offset),
                          std::string("read failed: ") + std::strerror(errno));
    }
    return got;
  }

 private:
  std::string name_;
  std::FILE* stream_ = nullptr;
  std::uint64_t size_ = 0;
};

}  // namespace

ReadSummary read_raw_samples(const std::filesystem::path& input, const ReadOptions& options,
                             CaptureWriter& out, const ReadProgress& progress) {
  const unsigned unitsize = options.unitsize;
  if (unitsize == 0) {
    throw request_error("", "raw input needs " + Setting::Unitsize +
                                " N, the bytes per sample (sigrok-cli -O binary writes one "
                                "byte per 8 channels)");
  }
  if (unitsize > PackedSamples::kMaxUnitsize) {
    throw request_error("", Setting::Unitsize + " " + std::to_string(unitsize) + ": at most " +
                                std::to_string(PackedSamples::kMaxUnitsize) + " bytes per sample");
  }
  ReadSummary summary;
  summary.samplerate = options.samplerate;
  summary.lines.scl = raw_bit(options.lines.scl, Setting::Scl, unitsize);
  summary.lines.sda = raw_bit(options.lines.sda, Setting::Sda, unitsize);
  if (summary.lines.scl.number == summary.lines.sda.number) {
    throw request_error("", Setting::Scl + " and " + Setting::Sda + " are both bit " +
                                std::to_string(summary.lines.scl.number));
  }

  RawFile file(input);
  PackedSamples samples(unitsize, summary.lines.scl.number, summary.lines.sda.number, out);
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kPieceBytes]);
  std::uint64_t done = 0;
  while (const std::size_t got = file.read(buffer.get(), kPieceBytes, done)) {
    samples.feed(buffer.get(), got);
    done += got;
    if (progress) progress(done, file.size());
  }
  if (samples.pending_bytes() != 0) {
    throw input_error(input.string(), io::at_byte(done - samples.pending_bytes()),
                      "the file ends " + std::to_string(samples.pending_bytes()) +
                          " byte(s) into a sample of " + std::to_string(unitsize) + " bytes; is " +
                          Setting::Unitsize + " right?");
  }
  return summary;
}

}  // namespace i2c::capture
