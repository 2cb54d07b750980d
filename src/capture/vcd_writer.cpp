#include "capture/vcd_writer.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "tool/tool_error.h"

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
    throw tool::bad_usage(
        "--samplerate: too high for a value change dump, whose finest unit is "
        "1 fs");
  }
  return inexact;
}

VcdWriter::VcdWriter(OutputFile& out, double samplerate, const std::string& comment)
    : out_(out), timing_(vcd_timing(samplerate)) {
  text_.reserve(kFlushBytes + 256);
  text_ += "$comment ";
  text_ += comment;
  text_ += " $end\n$timescale ";
  text_ += timing_.timescale;
  text_ += " $end\n$scope module i2c $end\n$var wire 1 ";
  text_ += kScl;
  text_ += " SCL $end\n$var wire 1 ";
  text_ += kSda;
  text_ += " SDA $end\n$upscope $end\n$enddefinitions $end\n";
}

void VcdWriter::time_stamp(std::uint64_t sample) {
  std::uint64_t t = 0;
  if (timing_.units_per_sample != 0) {
    if (sample > std::numeric_limits<std::uint64_t>::max() / timing_.units_per_sample) {
      throw tool::bad_input(
          out_.target().string(), "",
          "the capture is too long for time stamps in units of " + timing_.timescale);
    }
    t = sample * timing_.units_per_sample;
  } else {
    t = static_cast<std::uint64_t>(std::llround(sample * timing_.units_per_sample_inexact));
  }
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, t).ptr;
  text_ += '#';
  text_.append(digits, end);
  text_ += '\n';
}

void VcdWriter::append(const unsigned char* words, std::size_t count) {
  std::size_t i = 0;
  if (samples_ == 0 && count != 0) {
    levels_ = words[0] & 3u;
    text_ += "#0\n$dumpvars\n";
    text_ += (levels_ & 1u) != 0 ? '1' : '0';
    text_ += kScl;
    text_ += '\n';
    text_ += (levels_ & 2u) != 0 ? '1' : '0';
    text_ += kSda;
    text_ += "\n$end\n";
    i = 1;
  }
  unsigned levels = levels_;
  for (; i < count; ++i) {
    const unsigned now = words[2 * i] & 3u;
    if (now == levels) continue;
    time_stamp(samples_ + i);
    const unsigned changed = now ^ levels;
    if ((changed & 1u) != 0) {
      text_ += (now & 1u) != 0 ? '1' : '0';
      text_ += kScl;
      text_ += '\n';
    }
    if ((changed & 2u) != 0) {
      text_ += (now & 2u) != 0 ? '1' : '0';
      text_ += kSda;
      text_ += '\n';
    }
    levels = now;
    ++changes_;
    if (text_.size() >= kFlushBytes) flush();
  }
  levels_ = levels;
  samples_ += count;
}

void VcdWriter::finish() {
  time_stamp(samples_);
  flush();
}

void VcdWriter::flush() {
  out_.write(text_);
  text_.clear();
}

}  // namespace i2c::capture
