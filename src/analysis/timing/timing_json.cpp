/*
 * Builds the JSON report as text and hands it to the sink in pieces. The summary gives the rate,
 * the mode and a row per parameter; then the check replays its violations through a callback that
 * appends to the same buffer. That buffer is passed on when it reaches kBlock and once more at the
 * end, so a long list of violations is not held whole as text. The pieces make valid JSON only
 * when joined in order.
 */
#include <cstdio>
#include <string>

#include "analysis/timing/timing_report.h"

namespace i2c::analysis {
namespace {

constexpr std::size_t kBlock = 64 * 1024;

// Significant digits, not decimals: 250'000 ps with 9 digits gives 2.5e-07, which JSON accepts as
// a number.
std::string number(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

std::string kind_text(LimitKind kind) {
  switch (kind) {
    case LimitKind::Min:
      return "\"min\"";
    case LimitKind::Max:
      return "\"max\"";
    case LimitKind::None:
      break;
  }
  return "null";
}

// Names hold no character JSON would escape.
std::string quoted(std::string_view text) {
  std::string q(1, '"');
  q += text;
  q += '"';
  return q;
}

}  // namespace

void write_timing_json(TimingCheck& check, const ReportSink& out) {
  const TimingSummary& s = check.summary();
  std::string text = "{\"rate\": " + std::to_string(s.rate) +
                     ", \"mode\": " + quoted(mode_name(s.mode)) + ", \"parameters\": [";
  for (std::size_t k = 0; k < s.figures.size(); ++k) {
    const ParameterFigures& f = s.figures[k];
    const bool checked = f.bounds.kind != LimitKind::None;
    // With nothing measured the figures are null, which keeps that case apart from a measurement
    // of 0 samples.
    const auto figure = [&](std::uint64_t n) {
      return f.count == 0 ? std::string("null") : std::to_string(n);
    };
    text += k == 0 ? "\n  " : ",\n  ";
    text += "{\"name\": " + quoted(parameter_name(f.parameter)) + ", \"limit_s\": " +
            (checked ? number(static_cast<double>(limit_ps(f.parameter, s.mode)) * 1e-12, 9)
                     : std::string("null")) +
            ", \"kind\": " + kind_text(f.bounds.kind) + ", \"count\": " + std::to_string(f.count) +
            ", \"min_samples\": " + figure(f.min) + ", \"median_samples\": " + figure(f.median) +
            ", \"max_samples\": " + figure(f.max) +
            ", \"violations\": " + std::to_string(f.violations) +
            ", \"marginal\": " + std::to_string(f.marginal) +
            ", \"median_exact\": " + (f.median_exact ? "true" : "false") + "}";
  }
  text += "\n], \"violations\": [";
  const double rate = static_cast<double>(s.rate);
  // The comma hangs on this flag and not on an empty buffer, since the buffer is also empty just
  // after a flush.
  bool first = true;
  check.for_each_violation([&](const TimingViolation& v) {
    char item[160];
    // The returned length is used as the number of characters written, so the item must fit: an
    // 8-character name and two 20-digit integers still stay under 160. A longer format or name
    // needs a larger buffer.
    const int n = std::snprintf(
        item, sizeof item,
        "%s\n  {\"parameter\": \"%s\", \"samples\": %llu, \"sample\": %llu, "
        "\"time_s\": %.15g}",
        first ? "" : ",", std::string(parameter_name(v.parameter)).c_str(),
        static_cast<unsigned long long>(v.samples), static_cast<unsigned long long>(v.sample),
        static_cast<double>(v.sample) / rate);
    first = false;
    text.append(item, static_cast<std::size_t>(n));
    if (text.size() >= kBlock) {
      out(text);
      text.clear();
    }
  });
  // An empty list closes on the same line, as "[]".
  text += first ? "]}\n" : "\n]}\n";
  out(text);
}

}  // namespace i2c::analysis
