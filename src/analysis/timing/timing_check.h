// The bus timing measured from the line levels, one pass: every START, STOP and SCL period, the
// set-up, hold and valid times of the data, each as a whole number of samples between two edges,
// attributed to the sample of the later edge, and judged against the limits of a mode with the
// uncertainty of one sample at each edge. With the mode chosen automatically, the mode is known
// only at the end (from the shortest SCL period), so the measurements that would be violations
// under the strictest limit of each parameter are kept (a scratch store past a bound) and sorted
// out then: a violation under any mode is one under the strictest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/bus/level_changes.h"
#include "analysis/bus/scratch_store.h"
#include "analysis/timing/scl_scan.h"
#include "analysis/timing/timing_limits.h"
#include "analysis/timing/timing_violations.h"
#include "analysis/timing/value_counts.h"

namespace i2c::analysis {

struct TimingSetup {
  std::uint64_t rate = 0;          // Hz, at least 1
  std::optional<TimingMode> mode;  // empty: chosen from the shortest SCL period
  // Every violation is kept for for_each_violation (else only the first few and the counts), in
  // memory up to `held_violations`, then in a scratch store.
  bool keep_violations = true;
  ScratchMaker scratch;
  std::size_t held_violations = std::size_t{1} << 16;
  SameSample same_sample = SameSample::Condition;  // what an SDA edge as SCL rises is
  // The sample index, in the capture, of the first sample fed (a window's): the violations are
  // placed in the capture.
  std::uint64_t first_sample = 0;
};

struct ParameterFigures {
  TimingParameter parameter = TimingParameter::FScl;
  SampleBounds bounds;  // of the chosen mode
  std::uint64_t count = 0;
  std::uint64_t min = 0;  // these three only when count != 0
  std::uint64_t median = 0;
  std::uint64_t max = 0;
  bool median_exact = true;
  std::uint64_t violations = 0;
  std::uint64_t marginal = 0;
};

struct TimingSummary {
  std::uint64_t rate = 0;
  std::uint64_t samples = 0;
  TimingMode mode = TimingMode::Standard;
  bool chosen = false;                           // by the shortest SCL period
  std::optional<std::uint64_t> shortest_period;  // of SCL, in samples
  std::array<ParameterFigures, kTimingParameters> figures;
  std::uint64_t violations = 0;
  std::vector<TimingViolation> first_violations;  // up to kFirstShown, in sample order
  std::uint64_t starts = 0;
  std::uint64_t stops = 0;
  // Of those, read in a sample in which SCL rose (SameSample::Condition); the other rule reads
  // these as data bits.
  std::uint64_t starts_as_scl_rose = 0;
  std::uint64_t stops_as_scl_rose = 0;
};

class TimingCheck final : public LevelSink {
 public:
  static constexpr std::size_t kFirstShown = 20;

  explicit TimingCheck(TimingSetup setup);

  // The line levels as changes, from any reader.
  void first_levels(unsigned levels) override { scan_.first_levels(levels); }
  void level_changes(const LevelChange* changes, std::size_t n) override;
  // Or straight from a capture of ours, in consecutive pieces (faster).
  void feed_capture(const unsigned char* words, std::size_t count);
  // The capture held `samples` samples; call once, after the last change.
  const TimingSummary& finish(std::uint64_t samples);

  const TimingSummary& summary() const { return summary_; }
  // The count of each value measured of `p`, in samples (after finish: t_HD;DAT's with the valid
  // times').
  const ValueCounts& counts(TimingParameter p) const {
    return counts_[static_cast<std::size_t>(p)];
  }
  // Every violation under the chosen mode, in sample order (of one sample, in table order); once,
  // after finish.
  void for_each_violation(const std::function<void(const TimingViolation&)>& each);

 private:
  friend class SclScan;  // hands over the edges
  // While a data bit waits for SCL to fall, what it left in the pending list stays there, so that
  // its own measurements, of earlier samples, are sorted in with them.
  void edges_done() {
    if (pending_n_ != 0 && !bit_open_) keep_pending();
  }
  void scl_rises(std::uint64_t i, bool has_sda, std::uint64_t first_sda, std::uint64_t last_sda);
  void scl_falls(std::uint64_t i);
  void sda_while_high(std::uint64_t i, bool sda_high) {
    if (sda_high) {
      stop_condition(i);
    } else {
      start_condition(i);
    }
  }
  void condition_as_scl_rose(std::uint64_t i, bool sda_high) {
    ++(sda_high ? summary_.stops_as_scl_rose : summary_.starts_as_scl_rose);
    sda_while_high(i, sda_high);
  }
  void start_condition(std::uint64_t i);
  void stop_condition(std::uint64_t i);
  // The data bit of the latest rise, measured once SCL falls: a START or a STOP before that means
  // the rise clocked none, and the SDA edges before it set up the condition.
  void bit_clocked() {
    if (!bit_open_) return;
    measure_if<LimitKind::Max>(bit_.valid_parameter, bit_.valid, bit_.valid_at, bit_.has_sda);
    measure_if<LimitKind::Min>(TimingParameter::SuDat, bit_.setup, bit_.setup_at, bit_.has_sda);
    bit_open_ = false;
  }
  // `p` is a constant at each call but the valid time's; its kind of limit always is.
  template <LimitKind kind>
  void measure(TimingParameter p, std::uint64_t n, std::uint64_t at) {
    const auto k = static_cast<std::size_t>(p);
    counts_[k].add(n);
    if constexpr (kind == LimitKind::Min) {
      if (n < violation_below_[k]) pending_[pending_n_++] = TimingViolation{at, n, p};
    } else if constexpr (kind == LimitKind::Max) {
      if (n > violation_above_[k]) pending_[pending_n_++] = TimingViolation{at, n, p};
    }
  }
  template <TimingParameter p>
  void measure(std::uint64_t n, std::uint64_t at) {
    measure<limit_kind(p)>(p, n, at);
  }
  // The same only when `wanted`, without a branch on it.
  template <LimitKind kind>
  void measure_if(TimingParameter p, std::uint64_t n, std::uint64_t at, bool wanted) {
    const auto k = static_cast<std::size_t>(p);
    counts_[k].add_if(n, wanted);
    bool candidate = false;
    if constexpr (kind == LimitKind::Min) candidate = n < violation_below_[k];
    if constexpr (kind == LimitKind::Max) candidate = n > violation_above_[k];
    if (candidate & wanted) pending_[pending_n_++] = TimingViolation{at, n, p};
  }
  void keep_pending();
  // A shorter SCL period than any before: the slower modes it rules out are dropped.
  void shorter_period(std::uint64_t n);
  void set_candidate_bounds();
  // Before `events` more edges: each adds at most one value to each parameter's counts.
  void before_edges(std::uint64_t events) {
    if (unfolded_ + events >= ValueCounts::kFoldEvery) {
      for (ValueCounts& c : counts_) c.fold();
      unfolded_ = 0;
    }
    unfolded_ += events;
  }

  TimingSetup setup_;
  std::vector<TimingMode> modes_;        // those still possible
  std::uint64_t shortest_ = UINT64_MAX;  // SCL period so far
  std::array<std::array<SampleBounds, kTimingModes>, kTimingParameters> bounds_{};
  // Candidates: below the first, or above the second, under the strictest mode possible.
  std::array<std::uint64_t, kTimingParameters> violation_below_{};
  std::array<std::uint64_t, kTimingParameters> violation_above_{};
  // In the object, so that a count follows no pointer (the object is large: make it on the heap).
  // t_HD;DAT, the same figure as the valid times, is their union, made at the end.
  std::array<ValueCounts, kTimingParameters> counts_;
  ViolationStore store_;
  std::array<std::vector<TimingViolation>, kTimingModes> first_;
  // Of the edges at hand: up to 4 an edge, kept after each block of 64 samples or each change.
  TimingViolation pending_[4 * 64 + 8];
  std::size_t pending_n_ = 0;

  SclScan scan_;
  std::uint64_t unfolded_ = 0;  // edges since the counts were folded
  // The bus as the edges left it.
  bool in_transfer_ = false;
  bool hd_sta_open_ = false;  // a START waits for SCL to fall
  std::uint64_t start_ = 0;   // the latest START
  bool low_open_ = false;     // an SCL low period inside a transfer
  std::uint64_t fall_ = 0;
  bool high_open_ = false;    // an SCL high period begun inside a transfer, no START or STOP since
  bool period_open_ = false;  // a rise to measure the next one from
  bool have_rise_ = false;
  std::uint64_t rise_ = 0;  // the latest SCL rising edge
  std::uint8_t rises_ = 0;  // since the latest START, 1 to 9 over again
  struct DataBit {
    TimingParameter valid_parameter = TimingParameter::VdDat;
    bool has_sda = false;
    std::uint64_t valid = 0;
    std::uint64_t valid_at = 0;
    std::uint64_t setup = 0;
    std::uint64_t setup_at = 0;
  } bit_;
  bool bit_open_ = false;  // a rise waits for SCL to fall to be a data bit
  enum class Condition { None, Start, Stop } last_condition_ = Condition::None;
  std::uint64_t condition_at_ = 0;

  TimingSummary summary_;
};

}  // namespace i2c::analysis
