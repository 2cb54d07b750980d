#include "capture/vcd_writer.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "capture/setting_error.h"
#include "io/file_error.h"

namespace i2c::capture {
namespace {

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
      if (whole >= 1 && std::fabs(units - whole) <= 1e-6L &&
          whole < static_cast<long double>(std::numeric_limits<std::uint32_t>::max())) {
        return VcdTiming{text, static_cast<std::uint64_t>(whole), 0};
      }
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
    : out_(out), timing_(vcd_timing(samplerate)), buffer_(new char[kFlushBytes + kRecordRoom]) {
  std::string header = "$comment ";
  // A '$' could end the block early: a file name may hold one.
  for (const char ch : comment) header += ch == '$' ? '_' : ch;
  header +=
      " $end\n$timescale " + timing_.timescale + " $end\n$scope module i2c $end\n$var wire 1 ";
  header += kScl;
  header += " SCL $end\n$var wire 1 ";
  header += kSda;
  header += " SDA $end\n$upscope $end\n$enddefinitions $end\n";
  out_.write(header);
}

void VcdWriter::time_stamp(std::uint64_t sample) {
  std::uint64_t t = 0;
  if (timing_.units_per_sample != 0) {
    if (sample > std::numeric_limits<std::uint64_t>::max() / timing_.units_per_sample) {
      throw io::FileError(
          out_.target().string(), "",
          "the capture is too long for time stamps in units of " + timing_.timescale);
    }
    t = sample * timing_.units_per_sample;
  } else {
    t = static_cast<std::uint64_t>(std::llround(sample * timing_.units_per_sample_inexact));
  }
  char* at = buffer_.get() + used_;
  *at++ = '#';
  at = std::to_chars(at, at + 20, t).ptr;
  *at++ = '\n';
  used_ = static_cast<std::size_t>(at - buffer_.get());
}

void VcdWriter::value(unsigned high, char id) {
  char* at = buffer_.get() + used_;
  at[0] = high != 0 ? '1' : '0';
  at[1] = id;
  at[2] = '\n';
  used_ += 3;
}

void VcdWriter::append(const unsigned char* words, std::size_t count) {
  std::size_t i = 0;
  if (samples_ == 0 && count != 0) {
    levels_ = words[0] & 3u;
    out_.write("#0\n$dumpvars\n");
    value(levels_ & 1u, kScl);
    value(levels_ & 2u, kSda);
    flush();
    out_.write("$end\n");
    i = 1;
  }
  unsigned levels = levels_;
  for (; i < count; ++i) {
    const unsigned now = words[2 * i] & 3u;
    if (now == levels) continue;
    time_stamp(samples_ + i);
    const unsigned changed = now ^ levels;
    if ((changed & 1u) != 0) value(now & 1u, kScl);
    if ((changed & 2u) != 0) value(now & 2u, kSda);
    levels = now;
    ++changes_;
    if (used_ >= kFlushBytes) flush();
  }
  levels_ = levels;
  samples_ += count;
}

void VcdWriter::finish() {
  time_stamp(samples_);
  flush();
}

void VcdWriter::flush() {
  out_.write(buffer_.get(), used_);
  used_ = 0;
}

}  // namespace i2c::capture
