/*
 * Holds the limits as one constant table in picoseconds and turns them into bounds counted in
 * samples. Lookups index the table by the enumerators' values, so its order must follow
 * TimingParameter, and its columns TimingMode. sample_bounds scales a limit by the sample rate in
 * integers alone, and mode_for_period picks a mode from the fastest clock seen; neither rounds
 * through floating point, so a value exactly on a limit is judged as such.
 */
#include "analysis/timing/timing_limits.h"

namespace i2c::analysis {
namespace {

struct Row {
  std::string_view name;
  LimitKind kind;
  std::array<std::uint64_t, kTimingModes> ps;  // Standard, Fast, Fast-mode Plus
};

// The f_SCL row holds shortest periods, not frequencies, so it is a minimum like its neighbours:
// 10'000'000 ps is 10 us, or 100 kHz. It has to match max_scl_hz.
constexpr std::array<Row, kTimingParameters> kRows = {{
    {"f_SCL", LimitKind::Min, {10'000'000, 2'500'000, 1'000'000}},
    {"t_HD;STA", LimitKind::Min, {4'000'000, 600'000, 260'000}},
    {"t_LOW", LimitKind::Min, {4'700'000, 1'300'000, 500'000}},
    {"t_HIGH", LimitKind::Min, {4'000'000, 600'000, 260'000}},
    {"t_SU;STA", LimitKind::Min, {4'700'000, 600'000, 260'000}},
    {"t_SU;DAT", LimitKind::Min, {250'000, 100'000, 50'000}},
    {"t_SU;STO", LimitKind::Min, {4'000'000, 600'000, 260'000}},
    {"t_BUF", LimitKind::Min, {4'700'000, 1'300'000, 500'000}},
    {"t_VD;DAT", LimitKind::Max, {3'450'000, 900'000, 450'000}},
    {"t_VD;ACK", LimitKind::Max, {3'450'000, 900'000, 450'000}},
    {"t_HD;DAT", LimitKind::None, {0, 0, 0}},
}};

constexpr std::uint64_t kPsPerSecond = 1'000'000'000'000;

const Row& row(TimingParameter p) {
  return kRows[static_cast<std::size_t>(p)];
}

// The kind of limit is written both here and in limit_kind; comparing them at compile time also
// catches rows swapped between parameters of different kinds.
constexpr bool kinds_agree() {
  for (std::size_t k = 0; k < kTimingParameters; ++k) {
    if (kRows[k].kind != limit_kind(static_cast<TimingParameter>(k))) return false;
  }
  return true;
}
static_assert(kinds_agree(), "the table's kinds of limit are those limit_kind gives");

}  // namespace

std::string_view parameter_name(TimingParameter p) {
  return row(p).name;
}

std::string_view mode_name(TimingMode m) {
  switch (m) {
    case TimingMode::Standard:
      return "standard";
    case TimingMode::Fast:
      return "fast";
    case TimingMode::FastPlus:
      break;
  }
  return "fast-plus";
}

std::string_view mode_title(TimingMode m) {
  switch (m) {
    case TimingMode::Standard:
      return "Standard-mode";
    case TimingMode::Fast:
      return "Fast-mode";
    case TimingMode::FastPlus:
      break;
  }
  return "Fast-mode Plus";
}

// Matches the exact, case-sensitive names mode_name returns, so the two cannot drift apart.
std::optional<TimingMode> mode_from_name(std::string_view name) {
  for (const TimingMode m : {TimingMode::Standard, TimingMode::Fast, TimingMode::FastPlus}) {
    if (name == mode_name(m)) return m;
  }
  return std::nullopt;
}

std::uint64_t limit_ps(TimingParameter p, TimingMode m) {
  return row(p).ps[static_cast<std::size_t>(m)];
}

std::uint64_t max_scl_hz(TimingMode m) {
  switch (m) {
    case TimingMode::Standard:
      return 100'000;
    case TimingMode::Fast:
      return 400'000;
    case TimingMode::FastPlus:
      break;
  }
  return 1'000'000;
}

SampleBounds sample_bounds(TimingParameter p, TimingMode m, std::uint64_t rate) {
  SampleBounds b;
  b.kind = limit_kind(p);
  if (b.kind == LimitKind::None) return b;
  // K = limit_ps × rate / 10^12, split so that no product passes 64 bits: with
  // rate = a × 10^12 + r, limit_ps × r stays below 10^19.
  const std::uint64_t limit = limit_ps(p, m);
  const std::uint64_t a = rate / kPsPerSecond;
  const std::uint64_t r = rate % kPsPerSecond;
  const std::uint64_t whole = limit * a + limit * r / kPsPerSecond;
  const bool fraction = limit * r % kPsPerSecond != 0;
  // For t_SU;DAT in Standard-mode, 250'000 ps at 10 MHz is 2.5 samples: the band is 2 to 3, so 1
  // is a violation and 4 passes. At 8 MHz it is exactly 2 samples, and the band is 2 alone.
  b.first_marginal = whole;
  b.last_marginal = whole + (fraction ? 1 : 0);
  return b;
}

TimingMode mode_for_period(std::optional<std::uint64_t> shortest_period, std::uint64_t rate) {
  if (!shortest_period || *shortest_period == 0) return TimingMode::Standard;
  // rate / period <= f_max exactly: ceil(rate / period) <= f_max.
  const std::uint64_t highest = rate == 0 ? 0 : (rate - 1) / *shortest_period + 1;
  for (const TimingMode m : {TimingMode::Standard, TimingMode::Fast}) {
    if (highest <= max_scl_hz(m)) return m;
  }
  return TimingMode::FastPlus;
}

}  // namespace i2c::analysis
