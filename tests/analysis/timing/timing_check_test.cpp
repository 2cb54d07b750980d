// The timing check against synthesized buses: every parameter just below, at and just above its
// limit at several sample rates and in every mode, the automatic mode, the order and sorting out
// of violations, and the scan of our capture format.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/bus/level_changes.h"
#include "analysis/timing/timing_check.h"
#include "support/timed_bus.h"

namespace i2c::analysis {
namespace {

using testing::BusTimes;
using testing::timed_bus_words;

// The limits in nanoseconds, Standard / Fast / Fast-mode Plus, as UM10204 gives them (f_SCL as
// the shortest period), apart from the library's table.
struct Limit {
  TimingParameter parameter;
  bool is_max;
  std::uint64_t ns[3];
};
constexpr Limit kLimits[] = {
    {TimingParameter::FScl, false, {10000, 2500, 1000}},
    {TimingParameter::HdSta, false, {4000, 600, 260}},
    {TimingParameter::Low, false, {4700, 1300, 500}},
    {TimingParameter::High, false, {4000, 600, 260}},
    {TimingParameter::SuSta, false, {4700, 600, 260}},
    {TimingParameter::SuDat, false, {250, 100, 50}},
    {TimingParameter::SuSto, false, {4000, 600, 260}},
    {TimingParameter::Buf, false, {4700, 1300, 500}},
    {TimingParameter::VdDat, true, {3450, 900, 450}},
    {TimingParameter::VdAck, true, {3450, 900, 450}},
};

// The verdict as the definition states it, in 128-bit integers: n samples are a true duration
// strictly between (n-1)T and (n+1)T.
Verdict expected(const Limit& limit, std::size_t mode, std::uint64_t rate, std::uint64_t n) {
  __extension__ typedef __int128 Wide;  // GCC and Clang, the compilers of every build here
  const Wide limit_times_rate = Wide(limit.ns[mode]) * 1000 * rate;  // in ps × Hz
  const Wide longest = (Wide(n) + 1) * 1'000'000'000'000;
  const Wide shortest = (Wide(n) - 1) * 1'000'000'000'000;
  if (!limit.is_max && longest <= limit_times_rate) return Verdict::Violation;
  if (limit.is_max && shortest >= limit_times_rate) return Verdict::Violation;
  if (shortest < limit_times_rate && limit_times_rate < longest) return Verdict::Marginal;
  return Verdict::Pass;
}

// On the heap, as the check is large.
std::unique_ptr<TimingCheck> checked(const std::vector<std::uint16_t>& words, TimingSetup setup) {
  auto check = std::make_unique<TimingCheck>(std::move(setup));
  check->feed_capture(reinterpret_cast<const unsigned char*>(words.data()), words.size());
  check->finish(words.size());
  return check;
}

// The bus with parameter `p` at n samples and the others long enough for Standard-mode.
BusTimes times_with(TimingParameter p, std::uint64_t rate, int n) {
  const auto samples = [&](std::uint64_t ns) {
    return static_cast<int>(ns * rate / 1'000'000'000 + 3);
  };
  BusTimes t{
      samples(4700), samples(4000), samples(4700), samples(4000), samples(4700), samples(4000), 0,
      std::nullopt,  std::nullopt};
  switch (p) {
    case TimingParameter::FScl:
      t.low = n / 2;
      t.high = n - n / 2;
      break;
    case TimingParameter::HdSta:
      t.hd_sta = n;
      break;
    case TimingParameter::Low:
      t.low = n;
      break;
    case TimingParameter::High:
      t.high = n;
      break;
    case TimingParameter::SuSta:
      t.su_sta = n;
      break;
    case TimingParameter::SuDat:
      t.su_dat = n;
      t.low = std::max(t.low, n);
      break;
    case TimingParameter::SuSto:
      t.su_sto = n;
      break;
    case TimingParameter::Buf:
      t.buf = n;
      break;
    default:  // the valid times
      t.valid = n;
      t.low = std::max(t.low, n);
      break;
  }
  return t;
}

// The shortest measurement each parameter can have on a bus: a START needs SCL high before and
// after it, a clock period a low and a high sample.
int fewest_samples(TimingParameter p) {
  switch (p) {
    case TimingParameter::FScl:
      return 2;
    case TimingParameter::SuDat:
    case TimingParameter::VdDat:
    case TimingParameter::VdAck:
      return 0;
    default:
      return 1;
  }
}

TEST(TimingCheck, EveryParameterBelowAtAndAboveItsLimitAtSeveralRates) {
  const std::uint64_t rates[] = {1'000'000, 3'000'000, 10'000'000, 12'500'000, 100'000'000};
  const TimingMode modes[] = {TimingMode::Standard, TimingMode::Fast, TimingMode::FastPlus};
  int verdicts[3] = {0, 0, 0};
  for (const Limit& limit : kLimits) {
    for (std::size_t m = 0; m < 3; ++m) {
      for (const std::uint64_t rate : rates) {
        const auto at = static_cast<int>(limit.ns[m] * rate / 1'000'000'000);  // floor(K)
        for (int n = at - 2; n <= at + 2; ++n) {
          if (n < fewest_samples(limit.parameter)) continue;
          SCOPED_TRACE(std::string(parameter_name(limit.parameter)) + " " +
                       std::string(mode_name(modes[m])) + " at " + std::to_string(rate) + " Hz, " +
                       std::to_string(n) + " samples");
          TimingSetup setup;
          setup.rate = rate;
          setup.mode = modes[m];
          setup.same_sample = SameSample::Data;  // a set-up of 0 samples is a data bit's
          const auto check =
              checked(timed_bus_words(times_with(limit.parameter, rate, n)), std::move(setup));
          const ParameterFigures& f =
              check->summary().figures[static_cast<std::size_t>(limit.parameter)];
          ASSERT_GT(f.count, 0u);
          EXPECT_EQ(f.min, static_cast<std::uint64_t>(n));
          EXPECT_EQ(f.max, static_cast<std::uint64_t>(n));
          const Verdict want = expected(limit, m, rate, static_cast<std::uint64_t>(n));
          ++verdicts[static_cast<int>(want)];
          EXPECT_EQ(f.violations, want == Verdict::Violation ? f.count : 0);
          EXPECT_EQ(f.marginal, want == Verdict::Marginal ? f.count : 0);
          bool listed = false;
          for (const TimingViolation& v : check->summary().first_violations) {
            listed = listed || (v.parameter == limit.parameter && v.samples == std::uint64_t(n));
          }
          EXPECT_EQ(listed, want == Verdict::Violation);
        }
      }
    }
  }
  // Every verdict was reached many times over.
  for (const int n : verdicts) EXPECT_GT(n, 50);
}

TEST(TimingCheck, HoldTimeIsReportedNotChecked) {
  TimingSetup setup;
  setup.rate = 100'000'000;
  BusTimes t;
  t.valid = 7;
  const auto check = checked(timed_bus_words(t), std::move(setup));
  const ParameterFigures& f =
      check->summary().figures[static_cast<std::size_t>(TimingParameter::HdDat)];
  EXPECT_GT(f.count, 0u);
  EXPECT_EQ(f.min, 7u);
  EXPECT_EQ(f.max, 7u);
  EXPECT_EQ(f.violations, 0u);
  EXPECT_EQ(f.marginal, 0u);
}

// A bus clocked with a period of `period` samples at 10 MHz.
TimingMode chosen_mode(int period) {
  TimingSetup setup;
  setup.rate = 10'000'000;
  BusTimes t;
  t.low = period / 2;
  t.high = period - period / 2;
  return checked(timed_bus_words(t), std::move(setup))->summary().mode;
}

TEST(TimingCheck, AutomaticModeIsTheSlowestTheFastestClockAllows) {
  // 100 kHz is 100 samples at 10 MHz, 400 kHz 25 samples, 1 MHz 10.
  EXPECT_EQ(chosen_mode(100), TimingMode::Standard);
  EXPECT_EQ(chosen_mode(99), TimingMode::Fast);
  EXPECT_EQ(chosen_mode(25), TimingMode::Fast);
  EXPECT_EQ(chosen_mode(24), TimingMode::FastPlus);
  EXPECT_EQ(chosen_mode(10), TimingMode::FastPlus);
  EXPECT_EQ(chosen_mode(4), TimingMode::FastPlus);  // above every mode
  TimingSetup setup;
  setup.rate = 10'000'000;
  // SCL never clocks: no period, Standard-mode.
  const std::vector<std::uint16_t> idle(1000, 3);
  const auto check = checked(idle, std::move(setup));
  EXPECT_EQ(check->summary().mode, TimingMode::Standard);
  EXPECT_TRUE(check->summary().chosen);
  EXPECT_FALSE(check->summary().shortest_period);
}

TEST(TimingCheck, EmptyCaptureMeasuresNothing) {
  TimingSetup setup;
  setup.rate = 1'000'000;
  auto check = std::make_unique<TimingCheck>(std::move(setup));
  const TimingSummary& s = check->finish(0);
  EXPECT_EQ(s.mode, TimingMode::Standard);
  EXPECT_EQ(s.violations, 0u);
  for (const ParameterFigures& f : s.figures) {
    EXPECT_EQ(f.count, 0u);
    EXPECT_EQ(f.violations, 0u);
    EXPECT_EQ(f.marginal, 0u);
  }
  int listed = 0;
  check->for_each_violation([&](const TimingViolation&) { ++listed; });
  EXPECT_EQ(listed, 0);
}

// A scratch store in memory, counting its writes.
class MemoryStore final : public ScratchStore {
 public:
  explicit MemoryStore(int& writes) : writes_(writes) {}
  void write(std::string_view bytes) override {
    ++writes_;
    bytes_ += bytes;
  }
  void read_back(const std::function<void(std::string_view)>& sink) override {
    // In uneven pieces, so that records are split between them.
    for (std::size_t at = 0; at < bytes_.size(); at += 7)
      sink(std::string_view(bytes_).substr(at, 7));
  }

 private:
  int& writes_;
  std::string bytes_;
};

std::vector<TimingViolation> all_violations(TimingCheck& check) {
  std::vector<TimingViolation> list;
  check.for_each_violation([&](const TimingViolation& v) { list.push_back(v); });
  return list;
}

TEST(TimingCheck, AutomaticModeSortsOutWhatOnlyStricterModesViolateAndSpillsInOrder) {
  // At 10 MHz, a 300 kHz clock (Fast-mode) with t_HD;STA 1 us (too short for Standard-mode only,
  // and measured before any clock period) and t_BUF 1 us (too short for Fast-mode too).
  BusTimes t;
  t.low = 17;
  t.high = 16;
  t.hd_sta = 10;
  t.buf = 10;
  t.su_sta = 10;
  t.su_sto = 10;
  t.valid = 2;
  const auto words = timed_bus_words(t);
  int writes = 0;
  TimingSetup spilling;
  spilling.rate = 10'000'000;
  spilling.held_violations = 1;
  spilling.scratch = [&] { return std::make_unique<MemoryStore>(writes); };
  const auto check = checked(words, std::move(spilling));
  const TimingSummary& s = check->summary();
  EXPECT_EQ(s.mode, TimingMode::Fast);
  EXPECT_EQ(s.figures[static_cast<std::size_t>(TimingParameter::HdSta)].violations, 0u);
  EXPECT_EQ(s.figures[static_cast<std::size_t>(TimingParameter::Buf)].violations, 1u);
  EXPECT_EQ(s.violations, 1u);
  const auto spilled = all_violations(*check);
  ASSERT_EQ(spilled.size(), 1u);
  EXPECT_EQ(spilled[0].parameter, TimingParameter::Buf);
  EXPECT_EQ(spilled[0].samples, 10u);
  EXPECT_GT(writes, 3);  // the candidates of Standard-mode went through the store

  // Under Standard-mode every START's hold time is one too, and the list is in sample order
  // (within one sample, in the order of the table), spilled or not.
  TimingSetup held;
  held.rate = 10'000'000;
  held.mode = TimingMode::Standard;
  const auto in_memory = checked(words, std::move(held));
  const auto list = all_violations(*in_memory);
  EXPECT_EQ(list.size(), in_memory->summary().violations);
  for (std::size_t k = 1; k < list.size(); ++k) {
    EXPECT_TRUE(list[k - 1].sample < list[k].sample || (list[k - 1].sample == list[k].sample &&
                                                        list[k - 1].parameter < list[k].parameter));
  }
  writes = 0;
  TimingSetup both = {10'000'000, TimingMode::Standard, true,
                      [&] { return std::make_unique<MemoryStore>(writes); }, 3};
  const auto spilled_too = checked(words, std::move(both));
  const auto again = all_violations(*spilled_too);
  ASSERT_EQ(again.size(), list.size());
  for (std::size_t k = 0; k < list.size(); ++k) {
    EXPECT_EQ(again[k].sample, list[k].sample);
    EXPECT_EQ(again[k].samples, list[k].samples);
    EXPECT_EQ(again[k].parameter, list[k].parameter);
  }
  EXPECT_EQ(in_memory->summary().first_violations.size(),
            std::min<std::size_t>(list.size(), TimingCheck::kFirstShown));
}

TEST(TimingCheck, EdgesInTheSameSampleAsSclBelongToTheLowPeriod) {
  // SDA changes with SCL falling (valid time 0), and in another bus with SCL rising (set-up 0,
  // read as a data bit under SameSample::Data).
  TimingSetup setup;
  setup.rate = 1'000'000;
  BusTimes with_fall;
  with_fall.valid = 0;
  const auto a = checked(timed_bus_words(with_fall), setup);
  EXPECT_EQ(a->summary().figures[static_cast<std::size_t>(TimingParameter::VdDat)].max, 0u);
  EXPECT_EQ(a->summary().figures[static_cast<std::size_t>(TimingParameter::SuDat)].min, 40u);
  EXPECT_EQ(a->summary().starts_as_scl_rose + a->summary().stops_as_scl_rose, 0u);
  BusTimes with_rise;
  with_rise.su_dat = 0;
  TimingSetup data = setup;
  data.same_sample = SameSample::Data;
  const auto b = checked(timed_bus_words(with_rise), data);
  EXPECT_EQ(b->summary().figures[static_cast<std::size_t>(TimingParameter::SuDat)].max, 0u);
  EXPECT_EQ(b->summary().figures[static_cast<std::size_t>(TimingParameter::VdDat)].min, 40u);
  // Neither made a START or STOP: three STARTs, two STOPs, as the bus has them.
  EXPECT_EQ(b->summary().figures[static_cast<std::size_t>(TimingParameter::HdSta)].count, 3u);
  EXPECT_EQ(b->summary().figures[static_cast<std::size_t>(TimingParameter::SuSto)].count, 2u);
  EXPECT_EQ(b->summary().figures[static_cast<std::size_t>(TimingParameter::Buf)].count, 1u);
  EXPECT_EQ(b->summary().figures[static_cast<std::size_t>(TimingParameter::SuSta)].count, 1u);
  // 9 clocks a byte, three bytes; two acknowledge bits' valid times (the third byte's too).
  EXPECT_EQ(b->summary().figures[static_cast<std::size_t>(TimingParameter::VdAck)].count, 3u);
  EXPECT_EQ(b->summary().starts, 3u);
  EXPECT_EQ(b->summary().stops, 2u);
  EXPECT_EQ(b->summary().starts_as_scl_rose + b->summary().stops_as_scl_rose, 0u);

  // Read as the control file reads it, each of those SDA changes is a START or STOP as SCL rose,
  // with no data bit set up; the STARTs and STOPs but those are the bus's own. Both ways of
  // feeding the check read so.
  const auto c = checked(timed_bus_words(with_rise), setup);
  const TimingSummary& s = c->summary();
  EXPECT_GT(s.starts_as_scl_rose, 0u);
  EXPECT_GT(s.stops_as_scl_rose, 0u);
  EXPECT_EQ(s.starts - s.starts_as_scl_rose, 3u);
  EXPECT_EQ(s.stops - s.stops_as_scl_rose, 2u);
  EXPECT_EQ(s.figures[static_cast<std::size_t>(TimingParameter::SuDat)].count, 0u);
}

TEST(TimingCheck, EdgesThatSetUpAStopOrARepeatedStartAreNoDataBit) {
  // At 10 MHz, Standard-mode: SDA moves 11 us after SCL falls before the repeated START and before
  // both STOPs (the last byte NACKed, so that SDA falls then), far past t_VD;DAT's 3.45 us if it
  // were a data bit; the data bits themselves 0.5 us after.
  BusTimes t{50, 50, 120, 50, 50, 50, 5, std::nullopt, 110};
  for (const bool late : {true, false}) {
    SCOPED_TRACE(late ? "set up late" : "set up at once");
    if (!late) t.condition_edge.reset();
    TimingSetup setup;
    setup.rate = 10'000'000;
    setup.mode = TimingMode::Standard;
    const auto check = checked(timed_bus_words(t), std::move(setup));
    const TimingSummary& s = check->summary();
    const auto figures = [&](TimingParameter p) { return s.figures[static_cast<std::size_t>(p)]; };
    // Three bytes of 0x55, 7 data edges each; acknowledge edges but the NACKed byte's.
    EXPECT_EQ(figures(TimingParameter::VdDat).count, 21u);
    EXPECT_EQ(figures(TimingParameter::VdDat).max, 5u);
    EXPECT_EQ(figures(TimingParameter::VdAck).count, late ? 2u : 3u);
    EXPECT_EQ(figures(TimingParameter::SuDat).count, late ? 23u : 24u);
    EXPECT_EQ(figures(TimingParameter::HdDat).count, late ? 23u : 24u);
    EXPECT_EQ(figures(TimingParameter::HdDat).max, 5u);
    // The conditions are still measured as conditions.
    EXPECT_EQ(figures(TimingParameter::SuSta).count, 1u);
    EXPECT_EQ(figures(TimingParameter::SuSto).count, 2u);
    EXPECT_EQ(figures(TimingParameter::SuSto).min, 50u);
    EXPECT_EQ(figures(TimingParameter::Low).count, 3u * 9 + 3);
    EXPECT_EQ(s.violations, 0u);
    EXPECT_TRUE(s.first_violations.empty());
    EXPECT_TRUE(all_violations(*check).empty());
  }
  // A condition set up too soon after SCL rose is still one.
  t.condition_edge = 110;
  t.su_sto = 20;
  TimingSetup setup;
  setup.rate = 10'000'000;
  setup.mode = TimingMode::Standard;
  const auto check = checked(timed_bus_words(t), std::move(setup));
  const auto listed = all_violations(*check);
  ASSERT_EQ(listed.size(), 2u);
  for (const TimingViolation& v : listed) {
    EXPECT_EQ(v.parameter, TimingParameter::SuSto);
    EXPECT_EQ(v.samples, 20u);
  }
}

// The same check of the same words, once from our capture format in pieces of `piece` samples,
// once as changes, one at a time.
void expect_same_from_words_and_changes(const std::vector<std::uint16_t>& words, std::size_t piece,
                                        SameSample rule) {
  TimingSetup setup;
  setup.rate = 10'000'000;
  setup.same_sample = rule;
  auto from_words_check = std::make_unique<TimingCheck>(setup);
  TimingCheck& from_words = *from_words_check;
  const auto* bytes = reinterpret_cast<const unsigned char*>(words.data());
  for (std::size_t at = 0; at < words.size(); at += piece) {
    from_words.feed_capture(bytes + 2 * at, std::min(piece, words.size() - at));
  }
  from_words.finish(words.size());
  auto from_changes_check = std::make_unique<TimingCheck>(setup);
  TimingCheck& from_changes = *from_changes_check;
  from_changes.first_levels(words[0] & 3u);
  for (std::size_t k = 1; k < words.size(); ++k) {
    if ((words[k] & 3) == (words[k - 1] & 3)) continue;
    const LevelChange change{k, words[k] & 3u};
    from_changes.level_changes(&change, 1);
  }
  from_changes.finish(words.size());
  const TimingSummary& a = from_words.summary();
  const TimingSummary& b = from_changes.summary();
  EXPECT_EQ(a.mode, b.mode);
  EXPECT_EQ(a.starts, b.starts);
  EXPECT_EQ(a.stops, b.stops);
  EXPECT_EQ(a.starts_as_scl_rose, b.starts_as_scl_rose);
  EXPECT_EQ(a.stops_as_scl_rose, b.stops_as_scl_rose);
  for (std::size_t k = 0; k < kTimingParameters; ++k) {
    SCOPED_TRACE(std::string(parameter_name(a.figures[k].parameter)));
    EXPECT_EQ(a.figures[k].count, b.figures[k].count);
    EXPECT_EQ(a.figures[k].min, b.figures[k].min);
    EXPECT_EQ(a.figures[k].median, b.figures[k].median);
    EXPECT_EQ(a.figures[k].max, b.figures[k].max);
    EXPECT_EQ(a.figures[k].violations, b.figures[k].violations);
    EXPECT_EQ(a.figures[k].marginal, b.figures[k].marginal);
  }
  const auto listed_a = all_violations(from_words);
  const auto listed_b = all_violations(from_changes);
  ASSERT_EQ(listed_a.size(), listed_b.size());
  for (std::size_t k = 0; k < listed_a.size(); ++k) {
    EXPECT_EQ(listed_a[k].sample, listed_b[k].sample);
    EXPECT_EQ(listed_a[k].parameter, listed_b[k].parameter);
  }
}

TEST(TimingCheck, CaptureScanAgreesWithChangesAcrossPiecesOfAnySize) {
  // Random line levels in runs of random length (SDA changing with SCL, while SCL is high, in
  // long and short runs), the other bits noise to be ignored; and the timed bus with edges in the
  // same samples.
  std::mt19937 random(7);
  std::vector<std::uint16_t> words(20000);
  for (std::size_t k = 0; k < words.size(); ++k) {
    const bool keep = k != 0 && random() % (k % 3000 < 1500 ? 2 : 40) != 0;
    words[k] =
        static_cast<std::uint16_t>((random() & 0xfffc) | (keep ? words[k - 1] & 3 : random() & 3));
  }
  BusTimes t;
  t.valid = 0;
  t.su_sta = 1;
  const auto bus = timed_bus_words(t);
  t.su_dat = 0;
  const auto bus_rising = timed_bus_words(t);
  t.condition_edge = 30;
  const auto bus_conditions = timed_bus_words(t);
  const std::vector<std::uint16_t>* captures[] = {&words, &bus, &bus_rising, &bus_conditions};
  for (const auto* capture : captures) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64},
                                    std::size_t{65}, std::size_t{1000}, capture->size()}) {
      for (const SameSample rule : {SameSample::Condition, SameSample::Data}) {
        SCOPED_TRACE(std::to_string(piece) + " same sample " +
                     std::to_string(static_cast<int>(rule)));
        expect_same_from_words_and_changes(*capture, piece, rule);
      }
    }
  }
}

}  // namespace
}  // namespace i2c::analysis
