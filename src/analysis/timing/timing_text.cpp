/*
 * Writes the timing summary for people to read. write_timing_text builds the whole report in one
 * string and calls the sink once: the rate and mode, a table with a row per parameter, the first
 * violations, then the line from verdict_text. Measurements stay whole numbers of samples until
 * they are printed, when they are multiplied by the sample period and given a unit by
 * seconds_text. The small helpers above it shape single cells and phrases, and same_sample_warning
 * stands apart from the report.
 */
#include <cstdio>
#include <string>

#include "analysis/bus/same_sample_check.h"
#include "analysis/timing/timing_report.h"

namespace i2c::analysis {
namespace {

std::string samples_text(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " sample" : " samples");
}

std::string hz_text(double hz) {
  const char* unit = "Hz";
  if (hz >= 1e9) {
    hz /= 1e9;
    unit = "GHz";
  } else if (hz >= 1e6) {
    hz /= 1e6;
    unit = "MHz";
  } else if (hz >= 1e3) {
    hz /= 1e3;
    unit = "kHz";
  }
  char text[48];
  std::snprintf(text, sizeof text, "%.7g %s", hz, unit);
  return text;
}

// The f_SCL limit is stored as a period, so its frequency is worked back for the reader: 2'500'000
// ps becomes "period >= 2.5 us (400 kHz)".
std::string limit_text(TimingParameter p, TimingMode m) {
  const double limit = static_cast<double>(limit_ps(p, m)) * 1e-12;
  switch (limit_kind(p)) {
    case LimitKind::Min:
      if (p == TimingParameter::FScl) {
        return "period >= " + seconds_text(limit) + " (" + hz_text(1.0 / limit) + ")";
      }
      return ">= " + seconds_text(limit);
    case LimitKind::Max:
      return "<= " + seconds_text(limit);
    case LimitKind::None:
      break;
  }
  return "not checked";
}

std::string times_text(std::uint64_t n) {
  if (n == 1) return "once";
  if (n == 2) return "twice";
  return std::to_string(n) + " times";
}

// The closing space is added even when the text fills or exceeds the width, so neighbouring
// columns never run together.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text + ' ';
}

}  // namespace

std::string seconds_text(double seconds) {
  struct Unit {
    double scale;
    const char* name;
  };
  static constexpr Unit kUnits[] = {{1, "s"}, {1e-3, "ms"}, {1e-6, "us"}, {1e-9, "ns"}};
  if (seconds == 0) return "0 s";
  // Used when the loop finds no unit, that is for anything shorter than about 1 ns.
  Unit unit{1e-12, "ps"};
  for (const Unit& u : kUnits) {
    // The factor allows for rounding to 4 digits: 999.96 ns would print as "1000 ns", but as it is
    // over 0.99995 us it is shown as "1 us". The units run from largest to smallest, so the first
    // match is the largest that fits.
    if (seconds >= u.scale * 0.99995) {
      unit = u;
      break;
    }
  }
  char text[48];
  std::snprintf(text, sizeof text, "%.4g %s", seconds / unit.scale, unit.name);
  return text;
}

std::string verdict_text(const TimingSummary& summary) {
  std::string list;
  // Counts parameters, while `marginal` adds up single measurements; the two numbers in the
  // verdict are of different things.
  unsigned violated = 0;
  std::uint64_t marginal = 0;
  for (const ParameterFigures& f : summary.figures) {
    marginal += f.marginal;
    if (f.violations == 0) continue;
    // The old value of the counter picks the separator: a colon before the first parameter, a
    // comma before later ones.
    list += violated++ == 0 ? ": " : ", ";
    list += parameter_name(f.parameter);
    list += ' ';
    list += times_text(f.violations);
  }
  std::string text;
  if (violated == 0) {
    text = "no parameter violated";
  } else {
    text = std::to_string(violated) + (violated == 1 ? " parameter" : " parameters") + " violated" +
           list;
  }
  if (marginal != 0) {
    text += "; " + std::to_string(marginal) + (marginal == 1 ? " figure is" : " figures are") +
            " marginal (within one sample of the limit: neither passed nor failed at this rate)";
  }
  return text;
}

void write_timing_text(const TimingSummary& s, const ReportSink& out) {
  const double period = 1.0 / static_cast<double>(s.rate);
  const auto duration = [&](std::uint64_t n) {
    return seconds_text(static_cast<double>(n) * period);
  };
  std::string text = "sample rate " + hz_text(static_cast<double>(s.rate)) + ": one sample is " +
                     duration(1) + ", and every figure is uncertain by +-1 sample (+-" +
                     duration(1) + ")\n";
  text += "mode: " + std::string(mode_title(s.mode));
  // Tells a mode derived from the measured clock from one that was requested.
  if (s.chosen) {
    if (s.shortest_period) {
      text += ", for the highest SCL clock measured, " +
              hz_text(static_cast<double>(s.rate) / static_cast<double>(*s.shortest_period)) +
              " (a period of " + samples_text(*s.shortest_period) + ")";
      // Fast-mode Plus is also the fallback for clocks beyond it, so the mode alone does not show
      // that its maximum is kept. Multiplying instead of dividing keeps the test exact: at 8 MHz a
      // period of 8 samples is 1 MHz and draws no remark, while 7 samples does.
      if (s.mode == TimingMode::FastPlus &&
          s.rate > max_scl_hz(TimingMode::FastPlus) * *s.shortest_period) {
        text += ", faster than any mode";
      }
    } else {
      text += ", as no SCL period was measured";
    }
  } else {
    text += ", as asked";
  }
  text += "\n";
  // A maximum within one sample of zero: even 0 samples may be longer than it.
  std::string unprovable;
  for (const ParameterFigures& f : s.figures) {
    // With the marginal band starting at 0 there is no count below it, and a maximum passes only
    // below its band. For t_VD;DAT in Fast-mode Plus at 2 MHz, 450 ns is 0.9 samples and the band
    // is 0 to 1.
    if (f.bounds.kind == LimitKind::Max && f.bounds.first_marginal == 0) {
      if (!unprovable.empty()) unprovable += ", ";
      unprovable += parameter_name(f.parameter);
    }
  }
  if (!unprovable.empty()) {
    // A comma can only come from the separator, as parameter names contain semicolons but no
    // commas.
    const bool one = unprovable.find(',') == std::string::npos;
    text += "at this rate no figure of " + unprovable +
            " can be shown to pass: " + (one ? "its limit lies" : "their limits lie") +
            " within one sample; capture faster to tell\n";
  }
  text += "\n";
  text += padded("parameter", 9) + padded("limit", 28) + padded("count", 10) + padded("min", 18) +
          padded("median", 18) + padded("max", 18) + padded("violations", 10) + "marginal\n";
  bool approximate = false;
  for (const ParameterFigures& f : s.figures) {
    text += padded(std::string(parameter_name(f.parameter)), 9) +
            padded(limit_text(f.parameter, s.mode), 28) + padded(std::to_string(f.count), 10);
    // Minimum and maximum stay exact when values are binned, so the calls below pass true for them
    // and only the median can get the "~".
    const auto figure = [&](std::uint64_t n, bool exact) {
      if (f.count == 0) return padded("-", 18);
      std::string shown = exact ? "" : "~";
      shown += duration(n);
      shown += " (" + std::to_string(n) + ")";
      return padded(shown, 18);
    };
    text += figure(f.min, true) + figure(f.median, f.median_exact) + figure(f.max, true);
    approximate = approximate || !f.median_exact;
    // Dashes, because a 0 would read as though the parameter had been checked and found good.
    if (f.bounds.kind == LimitKind::None) {
      text += padded("-", 10) + "-\n";
    } else {
      text += padded(std::to_string(f.violations), 10) + std::to_string(f.marginal) + "\n";
    }
  }
  text += "(figures in samples in brackets; f_SCL as its period)\n";
  if (approximate) {
    text += "~ an approximate median: more than 65,536 distinct values, counted in bins\n";
  }
  if (s.violations != 0) {
    text += "\n";
    // The summary may keep fewer violations than it counted, so the heading tells how many of the
    // total are listed.
    if (s.violations > s.first_violations.size()) {
      text += "the first " + std::to_string(s.first_violations.size()) + " of " +
              std::to_string(s.violations) + " violations:\n";
    } else {
      text += s.violations == 1 ? "the violation:\n" : "the violations:\n";
    }
    for (const TimingViolation& v : s.first_violations) {
      text += "  " + padded(std::string(parameter_name(v.parameter)), 9) + duration(v.samples) +
              " (" + samples_text(v.samples) + "), limit " + limit_text(v.parameter, s.mode) +
              ", at sample " + std::to_string(v.sample) + " (" +
              seconds_text(static_cast<double>(v.sample) * period) + ")\n";
    }
  }
  text += "\n" + verdict_text(s) + "\n";
  out(text);
}

std::optional<std::string> same_sample_warning(const TimingSummary& summary) {
  // Both kinds of event count towards one warning; with neither there is nothing to warn of.
  const std::uint64_t n = summary.starts_as_scl_rose + summary.stops_as_scl_rose;
  if (n == 0) return std::nullopt;
  const auto count = [](std::uint64_t k, const char* what) {
    return std::to_string(k) + " " + what + (k == 1 ? "" : "s");
  };
  // Passes the finished phrase to the three-argument overload. Events read as SCL rose are taken
  // off the totals: 5 STARTs with 2 such give "3 STARTs", set against the 5.
  return same_sample_warning(n, "--same-sample data",
                             count(summary.starts - summary.starts_as_scl_rose, "START") + " and " +
                                 count(summary.stops - summary.stops_as_scl_rose, "STOP") +
                                 " (against " + std::to_string(summary.starts) + " and " +
                                 std::to_string(summary.stops) + ")");
}

}  // namespace i2c::analysis
