/*
 * Turns SCL and SDA edges into interval lengths in samples, counts them by parameter and sets
 * aside those that could break a limit. The constructor works out the bounds of the three modes;
 * level_changes or feed_capture then drives scan_, which calls back with edges and conditions that
 * open and close intervals through shared flags such as in_transfer_ and low_open_. Candidates
 * gather in pending_ until keep_pending sorts and stores them. finish settles the mode and the
 * figures, so it must follow the last edges and precede for_each_violation, which filters by that
 * mode.
 */
#include "analysis/timing/timing_check.h"

#include <algorithm>
#include <stdexcept>

namespace i2c::analysis {
namespace {

// The order must match the enum values: the count ranges are pushed in this order but read as 2m
// and 2m + 1. It must also run from slowest to fastest, since shorter_period drops modes from the
// front.
constexpr std::array<TimingMode, kTimingModes> kModes = {TimingMode::Standard, TimingMode::Fast,
                                                         TimingMode::FastPlus};

TimingParameter parameter_at(std::size_t k) {
  return static_cast<TimingParameter>(k);
}

}  // namespace

TimingCheck::TimingCheck(TimingSetup setup)
    : setup_(std::move(setup)),
      store_(setup_.scratch, setup_.held_violations),
      scan_(setup_.same_sample) {
  if (setup_.rate == 0) throw std::invalid_argument("a sample rate of 0 Hz");
  if (setup_.mode) {
    modes_ = {*setup_.mode};
  } else {
    modes_.assign(kModes.begin(), kModes.end());
  }
  for (std::size_t k = 0; k < kTimingParameters; ++k) {
    const TimingParameter p = parameter_at(k);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const TimingMode m : kModes) {
      // Bounds are made for modes already ruled out by the setup too, so that the range numbers
      // stay fixed. With a minimum whose first_marginal is 40, lengths 0 to 39 are violations and
      // the marginal band starts at 40.
      const SampleBounds b = sample_bounds(p, m, setup_.rate);
      bounds_[k][static_cast<std::size_t>(m)] = b;
      // Each mode's violations and marginal band, counted exactly (ranges 2m and 2m + 1).
      if (b.kind == LimitKind::Min) {
        // Nothing is below a band that starts at 0: an empty range.
        ranges.push_back(b.first_marginal == 0
                             ? std::pair<std::uint64_t, std::uint64_t>{1, 0}
                             : std::pair<std::uint64_t, std::uint64_t>{0, b.first_marginal - 1});
      } else {
        // A parameter without a limit also lands here; finish checks the kind and leaves its
        // ranges unread.
        ranges.push_back({b.last_marginal + 1, UINT64_MAX});
      }
      ranges.push_back({b.first_marginal, b.last_marginal});
    }
    counts_[k].set_ranges(std::move(ranges));
  }
  set_candidate_bounds();
  summary_.rate = setup_.rate;
}

// Sets the thresholds to the strictest among the modes still possible: the largest minimum and the
// smallest maximum. If first_marginal is 40, 6 and 5 in the three modes, a length of 39 is a
// candidate; once the first mode is dropped, only lengths below 6 are.
void TimingCheck::set_candidate_bounds() {
  // When only the first few violations are wanted and every mode possible has them, no more.
  bool wanted = setup_.keep_violations;
  for (const TimingMode m : modes_) {
    wanted = wanted || first_[static_cast<std::size_t>(m)].size() < kFirstShown;
  }
  for (std::size_t k = 0; k < kTimingParameters; ++k) {
    // These two values admit nothing, as no unsigned length is below 0 or above UINT64_MAX.
    violation_below_[k] = 0;
    violation_above_[k] = UINT64_MAX;
    if (!wanted) continue;
    for (const TimingMode m : modes_) {
      const SampleBounds& b = bounds_[k][static_cast<std::size_t>(m)];
      if (b.kind == LimitKind::Min) {
        violation_below_[k] = std::max(violation_below_[k], b.first_marginal);
      } else if (b.kind == LimitKind::Max) {
        violation_above_[k] = std::min(violation_above_[k], b.last_marginal);
      }
    }
  }
}

void TimingCheck::shorter_period(std::uint64_t n) {
  shortest_ = n;
  if (setup_.mode) return;
  // The mode follows the shortest period, which only shortens: slower modes are past.
  const TimingMode now = mode_for_period(n, setup_.rate);
  // The loop below needs the new mode to be still in modes_, which holds as long as a shorter
  // period never maps to a slower mode.
  if (modes_.front() == now) return;
  while (modes_.front() != now) modes_.erase(modes_.begin());
  set_candidate_bounds();
}

inline void TimingCheck::scl_rises(std::uint64_t i, bool has_sda, std::uint64_t first_sda,
                                   std::uint64_t last_sda) {
  if (in_transfer_) {
    // The ninth rise after a START is the acknowledge bit, so its valid time goes to VdAck; the
    // tenth counts as 1 again.
    rises_ = static_cast<std::uint8_t>(rises_ == 9 ? 1 : rises_ + 1);
    if (low_open_) {
      // With a fall at 100, SDA edges at 130 and 140 and a rise at 200, valid is 30, placed at
      // 130, and setup is 60, placed at 200. Without an SDA edge the differences mean nothing, and
      // has_sda keeps them out of the counts.
      bit_ = DataBit{rises_ == 9 ? TimingParameter::VdAck : TimingParameter::VdDat,
                     has_sda,
                     first_sda - fall_,
                     first_sda,
                     i - last_sda,
                     i};
      bit_open_ = true;
      measure<TimingParameter::Low>(i - fall_, i);
      low_open_ = false;
    }
    if (period_open_) {
      // Modes are narrowed first, so that this period is judged by the bounds of the modes it
      // leaves possible.
      if (i - rise_ < shortest_) shorter_period(i - rise_);
      measure<TimingParameter::FScl>(i - rise_, i);
    }
    period_open_ = true;
    high_open_ = true;
  }
  // Written last because the period above needs the previous rise, and also outside a transfer,
  // because a START may follow.
  rise_ = i;
  have_rise_ = true;
}

inline void TimingCheck::scl_falls(std::uint64_t i) {
  bit_clocked();
  if (hd_sta_open_) {
    measure<TimingParameter::HdSta>(i - start_, i);
    hd_sta_open_ = false;
  }
  if (high_open_) {
    measure<TimingParameter::High>(i - rise_, i);
    high_open_ = false;
  }
  // A low period that begins outside a transfer is not measured.
  low_open_ = in_transfer_;
  fall_ = i;
}

void TimingCheck::level_changes(const LevelChange* changes, std::size_t n) {
  // In parts of at most 2^30, so that the counts can be folded between them.
  constexpr std::size_t kPart = std::size_t{1} << 30;
  for (std::size_t at = 0; at < n; at += kPart) {
    const std::size_t part = std::min(kPart, n - at);
    before_edges(part);
    scan_.changes(changes + at, part, *this);
  }
}

void TimingCheck::feed_capture(const unsigned char* words, std::size_t count) {
  constexpr std::size_t kPart = std::size_t{1} << 30;
  for (std::size_t at = 0; at < count; at += kPart) {
    const std::size_t part = std::min(kPart, count - at);
    // Here the part counts samples, not edges. One sample adds at most one value to a parameter,
    // so the counts are still folded in time.
    before_edges(part);
    scan_.feed(words + 2 * at, part, *this);
  }
}

void TimingCheck::start_condition(std::uint64_t i) {
  // A repeated START: set up from the rise that began this SCL high period, which came after the
  // transfer's START (a START and the next one lie in different high periods).
  if (in_transfer_ && have_rise_) measure<TimingParameter::SuSta>(i - rise_, i);
  if (last_condition_ == Condition::Stop) measure<TimingParameter::Buf>(i - condition_at_, i);
  ++summary_.starts;
  bit_open_ = false;
  in_transfer_ = true;
  start_ = i;
  rises_ = 0;
  hd_sta_open_ = true;
  // A high period that contains a START is not measured as High, and no SCL period is measured
  // across it.
  high_open_ = false;
  period_open_ = false;
  last_condition_ = Condition::Start;
  condition_at_ = i;
  if (pending_n_ != 0) keep_pending();
}

void TimingCheck::stop_condition(std::uint64_t i) {
  // The rise must be later than the START. With a rise at 40, a START at 50 and a STOP at 60 in
  // the same high period, no set-up time is measured.
  if (in_transfer_ && have_rise_ && rise_ > start_) measure<TimingParameter::SuSto>(i - rise_, i);
  ++summary_.stops;
  bit_open_ = false;
  in_transfer_ = false;
  hd_sta_open_ = false;
  high_open_ = false;
  period_open_ = false;
  low_open_ = false;
  last_condition_ = Condition::Stop;
  condition_at_ = i;
  if (pending_n_ != 0) keep_pending();
}

void TimingCheck::keep_pending() {
  // Of one change: a valid time can belong to an earlier SDA edge of the low period that ends here.
  // Nearly in order already: an insertion sort.
  const auto before = [](const TimingViolation& a, const TimingViolation& b) {
    return a.sample != b.sample ? a.sample < b.sample : a.parameter < b.parameter;
  };
  // A Low ending at 200 is appended at that rise, but the valid time of an SDA edge at 130 only at
  // the next fall, so it has to move ahead.
  for (std::size_t k = 1; k < pending_n_; ++k) {
    const TimingViolation v = pending_[k];
    std::size_t j = k;
    for (; j > 0 && before(v, pending_[j - 1]); --j) pending_[j] = pending_[j - 1];
    pending_[j] = v;
  }
  for (std::size_t k = 0; k < pending_n_; ++k) {
    TimingViolation& v = pending_[k];
    v.sample += setup_.first_sample;
    if (setup_.keep_violations) store_.add(v);
    for (const TimingMode m : modes_) {
      auto& first = first_[static_cast<std::size_t>(m)];
      const SampleBounds& b =
          bounds_[static_cast<std::size_t>(v.parameter)][static_cast<std::size_t>(m)];
      // A candidate breaks the strictest limit, not necessarily this mode's, so each list checks
      // for itself.
      if (first.size() < kFirstShown && b.verdict(v.samples) == Verdict::Violation) {
        first.push_back(v);
      }
    }
  }
  pending_n_ = 0;
  // A list may just have filled up; recomputing the thresholds stops candidates once no possible
  // mode needs more.
  if (!setup_.keep_violations) set_candidate_bounds();
}

const TimingSummary& TimingCheck::finish(std::uint64_t samples) {
  // SCL high at the end, no condition seen: the bit was clocked.
  bit_clocked();
  if (pending_n_ != 0) keep_pending();
  summary_.samples = samples;
  const ValueCounts& periods = counts_[static_cast<std::size_t>(TimingParameter::FScl)];
  if (periods.count() != 0) summary_.shortest_period = periods.min();
  summary_.chosen = !setup_.mode;
  summary_.mode =
      setup_.mode ? *setup_.mode : mode_for_period(summary_.shortest_period, setup_.rate);
  const auto m = static_cast<std::size_t>(summary_.mode);
  summary_.violations = 0;
  auto& hold = counts_[static_cast<std::size_t>(TimingParameter::HdDat)];
  // The union is added in place, so a second call would count the valid times twice. It comes
  // before the loop so that the HdDat figures include them.
  hold.add_all(counts_[static_cast<std::size_t>(TimingParameter::VdDat)]);
  hold.add_all(counts_[static_cast<std::size_t>(TimingParameter::VdAck)]);
  for (std::size_t k = 0; k < kTimingParameters; ++k) {
    ParameterFigures& f = summary_.figures[k];
    const ValueCounts& c = counts_[k];
    f.parameter = parameter_at(k);
    f.bounds = bounds_[k][m];
    f.count = c.count();
    if (f.count != 0) {
      f.min = c.min();
      f.median = c.median();
      f.max = c.max();
      f.median_exact = c.median_exact();
    }
    if (f.bounds.kind != LimitKind::None) {
      f.violations = c.in_range(2 * m);
      f.marginal = c.in_range(2 * m + 1);
    }
    summary_.violations += f.violations;
  }
  summary_.first_violations = first_[m];
  return summary_;
}

// The store may hold candidates that break only a mode since ruled out, so each is judged again
// under the final mode. None is lacking, because the earlier thresholds were at least as strict.
void TimingCheck::for_each_violation(const std::function<void(const TimingViolation&)>& each) {
  if (!setup_.keep_violations) throw std::logic_error("the violations were not kept");
  const auto m = static_cast<std::size_t>(summary_.mode);
  store_.for_each([&](const TimingViolation& v) {
    if (bounds_[static_cast<std::size_t>(v.parameter)][m].verdict(v.samples) ==
        Verdict::Violation) {
      each(v);
    }
  });
}

}  // namespace i2c::analysis
