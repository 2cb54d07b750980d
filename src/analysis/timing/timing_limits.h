// The timing parameters of the I2C bus, their limits in Standard-mode, Fast-mode and Fast-mode
// Plus (NXP UM10204, "Characteristics of the SDA and SCL bus lines"), and the verdict on a
// measurement of a whole number of samples, exact in integers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace i2c::analysis {

// In the order of the limits table; reports keep it.
enum class TimingParameter : std::uint8_t {
  FScl,  // measured as the period between two SCL rising edges
  HdSta,
  Low,
  High,
  SuSta,
  SuDat,
  SuSto,
  Buf,
  VdDat,
  VdAck,
  HdDat,  // reported, not checked
};
inline constexpr std::size_t kTimingParameters = 11;

enum class TimingMode : std::uint8_t { Standard, Fast, FastPlus };
inline constexpr std::size_t kTimingModes = 3;

enum class LimitKind : std::uint8_t { Min, Max, None };

std::string_view parameter_name(TimingParameter p);  // "t_SU;DAT"
std::string_view mode_name(TimingMode m);            // "standard", "fast", "fast-plus"
std::string_view mode_title(TimingMode m);           // "Standard-mode"
std::optional<TimingMode> mode_from_name(std::string_view name);

constexpr LimitKind limit_kind(TimingParameter p) {
  switch (p) {
    case TimingParameter::VdDat:
    case TimingParameter::VdAck:
      return LimitKind::Max;
    case TimingParameter::HdDat:
      return LimitKind::None;
    default:
      return LimitKind::Min;
  }
}
// The limit in whole picoseconds (for f_SCL the shortest period, 1 / f_max); 0 when unchecked.
std::uint64_t limit_ps(TimingParameter p, TimingMode m);
// The highest SCL frequency of a mode, in Hz.
std::uint64_t max_scl_hz(TimingMode m);

enum class Verdict : std::uint8_t { Pass, Marginal, Violation };

// A limit seen through samples at `rate` Hz. Each edge lies somewhere within its sample, so n
// samples are a true duration strictly between (n-1)T and (n+1)T. With K = limit × rate (the
// limit in samples, maybe fractional), the measurements in [first_marginal, last_marginal] are
// marginal; below that band a minimum is violated, above it a maximum is.
struct SampleBounds {
  LimitKind kind = LimitKind::None;
  std::uint64_t first_marginal = 0;  // floor(K)
  std::uint64_t last_marginal = 0;   // floor(K), or floor(K) + 1 when K is no whole number

  Verdict verdict(std::uint64_t n) const {
    if (kind == LimitKind::None) return Verdict::Pass;
    if (n >= first_marginal && n <= last_marginal) return Verdict::Marginal;
    if (kind == LimitKind::Min) return n < first_marginal ? Verdict::Violation : Verdict::Pass;
    return n > last_marginal ? Verdict::Violation : Verdict::Pass;
  }
};

SampleBounds sample_bounds(TimingParameter p, TimingMode m, std::uint64_t rate);

// The slowest mode whose f_SCL maximum is at least rate / `shortest_period` (Fast-mode Plus
// above 1 MHz, Standard-mode when no period was measured).
TimingMode mode_for_period(std::optional<std::uint64_t> shortest_period, std::uint64_t rate);

}  // namespace i2c::analysis
