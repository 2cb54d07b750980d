// Writes a capture of ours as a value change dump of its two lines, SCL and SDA, under a scope
// "i2c", for waveform viewers: one change record only where a line changes, and a bare final
// time stamp where the capture ends, so that reading it back at the same rate gives each change
// its sample again.
#pragma once

#include <cstdint>
#include <string>

#include "io/buffered_writer.h"
#include "io/output_file.h"

namespace i2c::capture {

// The time unit of the dump and the length of one sample in it.
struct VcdTiming {
  std::string timescale;                     // "1 ns", "10 us", ...
  std::uint64_t units_per_sample = 0;        // when a sample is a whole number of units, else 0
  long double units_per_sample_inexact = 0;  // when it is not (at least 1000 units)
};

// The largest unit in which a sample at `samplerate` Hz is a whole number of units; when there is
// none (3 MHz), the largest in which it is at least 1000 units, so rounding each time stamp moves
// no change by more than a thousandth of a sample. Throws a SettingError for a rate too high
// to show.
VcdTiming vcd_timing(double samplerate);

class VcdWriter {
 public:
  // Writes the header. `comment` goes into a $comment block.
  VcdWriter(io::OutputFile& out, double samplerate, const std::string& comment);
  VcdWriter(const VcdWriter&) = delete;
  VcdWriter& operator=(const VcdWriter&) = delete;

  // Appends `count` capture words (16-bit little-endian: bit 0 SCL, bit 1 SDA).
  void append(const unsigned char* words, std::size_t count);
  // Writes the final time stamp and passes what is held to the file.
  void finish();

  std::uint64_t samples() const { return samples_; }
  std::uint64_t changes() const { return changes_; }
  const VcdTiming& timing() const { return timing_; }

 private:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  static constexpr std::size_t kRecordRoom = 64;  // one time stamp and two values

  // Each writes at `at`, in room reserved for a record, and returns where it ended.
  char* time_stamp(char* at, std::uint64_t sample);
  static char* value(char* at, unsigned high, char id);

  io::OutputFile& out_;
  VcdTiming timing_;
  io::BufferedWriter block_;
  unsigned levels_ = 0;  // bit 0 SCL, bit 1 SDA, of the last sample
  std::uint64_t samples_ = 0;
  std::uint64_t changes_ = 0;
};

}  // namespace i2c::capture
