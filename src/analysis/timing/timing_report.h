// The timing check written out: for people (text) and for scripts (one JSON object).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/timing/timing_check.h"

namespace i2c::analysis {

using ReportSink = std::function<void(std::string_view)>;

// The rate, the resolution and the mode (and why), one line per parameter, the first violations
// and a verdict line.
void write_timing_text(const TimingSummary& summary, const ReportSink& out);
// {"rate", "mode", "parameters": [...], "violations": [...]}, every violation in sample order.
void write_timing_json(TimingCheck& check, const ReportSink& out);

// "2.6 us", "100 ns", "1.5 ms": seconds in an engineering unit, 4 significant digits.
std::string seconds_text(double seconds);
// When STARTs or STOPs were read in a sample in which SCL rose: the warning, with the STARTs and
// STOPs SameSample::Data reads.
std::optional<std::string> same_sample_warning(const TimingSummary& summary);

// The verdict line: "2 parameters violated: t_SU;DAT 14 times, t_BUF once".
std::string verdict_text(const TimingSummary& summary);

}  // namespace i2c::analysis
