#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "capture/packed_samples.h"
#include "capture/readers.h"
#include "tool/cli_values.h"
#include "tool/tool_error.h"

namespace i2c::capture {
namespace {

// Pieces that stay in the processor's cache between the read that fills them and the loop that
// takes them apart, at an address the kernel copies to a page at a time.
constexpr std::size_t kPieceBytes = std::size_t{1} << 17;
constexpr std::align_val_t kPieceAlignment{4096};

struct AlignedDelete {
  void operator()(unsigned char* p) const { ::operator delete[](p, kPieceAlignment); }
};

// Raw samples carry no channel names: a line is chosen by its bit number.
Channel raw_bit(const std::optional<std::string>& asked, const char* option, unsigned unitsize) {
  if (!asked) {
    throw tool::bad_usage(std::string("raw input needs --scl and --sda: the bit numbers of the "
                                      "lines in a sample (0 is the lowest bit of its first "
                                      "byte); ") +
                          option + " is missing");
  }
  const unsigned bits = 8 * unitsize;
  const auto bit = static_cast<unsigned>(tool::parse_number(*asked, option, 0xffffffffu));
  if (bit >= bits) {
    throw tool::bad_usage(std::string(option) + " " + *asked + ": beyond a sample of " +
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
      throw tool::bad_input(name_, "", "is a folder, not a file of raw samples");
    }
    stream_ = std::fopen(name_.c_str(), "rb");
    if (stream_ == nullptr) {
      throw tool::bad_input(name_, "", std::string("cannot open: ") + std::strerror(errno));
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
      throw tool::bad_input(name_, tool::at_byte(offset),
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
    throw tool::bad_usage(
        "raw input needs --unitsize N, the bytes per sample (sigrok-cli -O binary writes one "
        "byte per 8 channels)");
  }
  if (unitsize > PackedSamples::kMaxUnitsize) {
    throw tool::bad_usage("--unitsize " + std::to_string(unitsize) + ": at most " +
                          std::to_string(PackedSamples::kMaxUnitsize) + " bytes per sample");
  }
  ReadSummary summary;
  summary.samplerate = options.samplerate;
  summary.lines.scl = raw_bit(options.lines.scl, "--scl", unitsize);
  summary.lines.sda = raw_bit(options.lines.sda, "--sda", unitsize);
  if (summary.lines.scl.number == summary.lines.sda.number) {
    throw tool::bad_usage("--scl and --sda are both bit " +
                          std::to_string(summary.lines.scl.number));
  }

  RawFile file(input);
  PackedSamples samples(unitsize, summary.lines.scl.number, summary.lines.sda.number, out);
  const std::unique_ptr<unsigned char[], AlignedDelete> buffer(
      static_cast<unsigned char*>(::operator new[](kPieceBytes, kPieceAlignment)));
  std::uint64_t done = 0;
  while (const std::size_t got = file.read(buffer.get(), kPieceBytes, done)) {
    samples.feed(buffer.get(), got);
    done += got;
    if (progress) progress(done, file.size());
  }
  if (samples.pending_bytes() != 0) {
    throw tool::bad_input(input.string(), tool::at_byte(done - samples.pending_bytes()),
                          "the file ends " + std::to_string(samples.pending_bytes()) +
                              " byte(s) into a sample of " + std::to_string(unitsize) +
                              " bytes; is --unitsize right?");
  }
  return summary;
}

}  // namespace i2c::capture
