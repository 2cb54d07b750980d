// Writes our capture format: one 16-bit little-endian word per sample, SCL in bit 0, SDA in
// bit 1, zeros above. Readers hand it runs of equal samples, so a format of changes (VCD, CSV)
// and a format of samples (sigrok, raw) are written the same way.
#pragma once

#include <cstdint>
#include <memory>

#include "io/output_file.h"

namespace i2c::capture {

class CaptureWriter {
 public:
  explicit CaptureWriter(io::OutputFile& out);
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  // Appends `count` samples with these line levels.
  void append(bool scl_high, bool sda_high, std::uint64_t count = 1);
  // Appends one sample for each of `count` levels (bit 0 SCL, bit 1 SDA, nothing else set): for
  // formats of samples, where a busy bus would make runs of a few samples each.
  void append_levels(const unsigned char* levels, std::size_t count);
  // Passes what is held to the file; call before committing it.
  void finish();

  std::uint64_t samples() const { return samples_; }

 private:
  static constexpr std::size_t kBufferWords = std::size_t{1} << 19;  // 1 MiB

  io::OutputFile& out_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t used_ = 0;  // words held
  std::uint64_t samples_ = 0;
};

}  // namespace i2c::capture
