/*
 * Turns capture words into the text of a value change dump, writing a record only for a sample
 * whose levels differ from those before it. The constructor picks the time unit from the sample
 * rate and writes the header. After that, append can be called again and again, because the last
 * levels and the sample count carry over between calls. The finish call comes last: it stamps the
 * end and passes on what the block still holds.
 */
#include "capture/vcd_writer.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <new>

#include "capture/setting_error.h"
#include "io/file_error.h"
#include "io/input_file.h"

namespace i2c::capture {
namespace {

// The header declares these codes and each value line ends with one, so both places must use the
// same pair.
constexpr char kScl = '!';
constexpr char kSda = '"';

}  // namespace

VcdTiming vcd_timing(double samplerate) {
  static const char* const kUnits[] = {"s", "ms", "us", "ns", "ps", "fs"};
  static const char* const kMultipliers[] = {"100", "10", "1"};
  VcdTiming inexact;
  for (int u = 0; u < 6; ++u) {
    for (int m = 0; m < 3; ++m) {
      // The unit is 10^(2 - m - 3u) seconds; one sample is 1 / (rate × unit) units.
      const int exponent = 2 - m - 3 * u;
      const long double units = std::pow(10.0L, -exponent) / samplerate;
      const std::string text = std::string(kMultipliers[m]) + " " + kUnits[u];
      const long double whole = std::round(units);
      // Units are tried from largest to smallest, so the first whole fit wins: 400 kHz gives 2.5
      // units of 1 us, then 25 units of 100 ns, which is taken. Without the lower bound of 1, a
      // sample far shorter than the unit would round to 0 and pass.
      if (whole >= 1 && std::fabs(units - whole) <= 1e-6L &&
          whole < static_cast<long double>(std::numeric_limits<std::uint32_t>::max())) {
        return VcdTiming{text, static_cast<std::uint64_t>(whole), 0};
      }
      // 24 MHz fits no unit: 100 ps gives 416.7 units, too few, so 10 ps is kept with 4166.7.
      if (inexact.timescale.empty() && units >= 1000) inexact = VcdTiming{text, 0, units};
    }
  }
  if (inexact.timescale.empty()) {
    throw request_error(
        "", Setting::Samplerate + ": too high for a value change dump, whose finest unit is 1 fs");
  }
  return inexact;
}

VcdWriter::VcdWriter(io::OutputFile& out, double samplerate, const std::string& comment)
    : out_(out),
      timing_(vcd_timing(samplerate)),
      block_(kBlockBytes,
             [&out](const char* bytes, std::size_t count) { out.write(bytes, count); }) {
  if (!block_.has_block()) throw std::bad_alloc();
  std::string header = "$comment ";
  // A '$' could end the block early: a file name may hold one.
  for (const char ch : comment) header += ch == '$' ? '_' : ch;
  header +=
      " $end\n$timescale " + timing_.timescale + " $end\n$scope module i2c $end\n$var wire 1 ";
  header += kScl;
  header += " SCL $end\n$var wire 1 ";
  header += kSda;
  header += " SDA $end\n$upscope $end\n$enddefinitions $end\n";
  block_.write(header);
}

char* VcdWriter::time_stamp(char* at, std::uint64_t sample) {
  std::uint64_t t = 0;
  if (timing_.units_per_sample != 0) {
    if (sample > std::numeric_limits<std::uint64_t>::max() / timing_.units_per_sample) {
      throw io::FileError(
          io::name_text(out_.target()), "",
          "the capture is too long for time stamps in units of " + timing_.timescale);
    }
    t = sample * timing_.units_per_sample;
  } else {
    t = static_cast<std::uint64_t>(std::llround(sample * timing_.units_per_sample_inexact));
  }
  *at++ = '#';
  // The largest 64-bit number has 20 digits, so the conversion cannot run out of room.
  at = std::to_chars(at, at + 20, t).ptr;
  *at++ = '\n';
  return at;
}

char* VcdWriter::value(char* at, unsigned high, char id) {
  at[0] = high != 0 ? '1' : '0';
  at[1] = id;
  at[2] = '\n';
  return at + 3;
}

void VcdWriter::append(const unsigned char* words, std::size_t count) {
  std::size_t i = 0;
  if (samples_ == 0 && count != 0) {
    levels_ = words[0] & 3u;
    block_.write("#0\n$dumpvars\n");
    char* const start = block_.reserve(kRecordRoom);
    char* at = value(start, levels_ & 1u, kScl);
    at = value(at, levels_ & 2u, kSda);
    block_.commit(static_cast<std::size_t>(at - start));
    block_.write("$end\n");
    i = 1;
  }
  unsigned levels = levels_;
  for (; i < count; ++i) {
    const unsigned now = words[2 * i] & 3u;
    if (now == levels) continue;
    char* const start = block_.reserve(kRecordRoom);
    // samples_ still holds the count from before this call, so adding i gives the index in the
    // whole capture.
    char* at = time_stamp(start, samples_ + i);
    const unsigned changed = now ^ levels;
    if ((changed & 1u) != 0) at = value(at, now & 1u, kScl);
    if ((changed & 2u) != 0) at = value(at, now & 2u, kSda);
    block_.commit(static_cast<std::size_t>(at - start));
    levels = now;
    // Counts samples, not lines: SCL and SDA moving together count once, and the opening levels do
    // not count.
    ++changes_;
  }
  levels_ = levels;
  samples_ += count;
}

void VcdWriter::finish() {
  char* const start = block_.reserve(kRecordRoom);
  block_.commit(static_cast<std::size_t>(time_stamp(start, samples_) - start));
  block_.pass_on();
}

}  // namespace i2c::capture
