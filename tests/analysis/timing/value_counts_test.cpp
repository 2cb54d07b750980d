// Counts per distinct value: exact medians, in the table and past it, and what stays exact once
// more distinct values than the bound come.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "analysis/timing/value_counts.h"

namespace i2c::analysis {
namespace {

std::uint64_t lower_median(std::vector<std::uint64_t> values) {
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

TEST(ValueCounts, ExactLowerMedianMinAndMaxOnBothSidesOfTheTable) {
  const std::vector<std::vector<std::uint64_t>> cases = {
      {5},
      {1, 2},  // the lower of the two middle values
      {3, 3, 3, 9},
      {ValueCounts::kTable - 1, ValueCounts::kTable, ValueCounts::kTable + 1, 0},
      {1'000'000'000'000, 7, 1'000'000'000'000, 8, 123456},
  };
  for (const auto& values : cases) {
    ValueCounts counts;
    for (const std::uint64_t v : values) counts.add(v);
    EXPECT_EQ(counts.count(), values.size());
    EXPECT_EQ(counts.median(), lower_median(values));
    EXPECT_EQ(counts.min(), *std::min_element(values.begin(), values.end()));
    EXPECT_EQ(counts.max(), *std::max_element(values.begin(), values.end()));
    EXPECT_TRUE(counts.median_exact());
  }
}

TEST(ValueCounts, PastTheBoundTheMedianIsApproximateAndSaysSoTheRestStaysExact) {
  // Ranges across the table's end and across bins that get merged.
  ValueCounts counts({{100, 5000}, {70'001, 70'003}, {1, 0}});
  std::mt19937_64 random(3);
  std::vector<std::uint64_t> values;
  for (int k = 0; k < 200'000; ++k) {
    values.push_back(random() % 1'000'000);
    counts.add(values.back());
  }
  for (const std::uint64_t v : {70'001u, 70'002u, 70'003u, 70'003u}) {
    values.push_back(v);
    counts.add(v);
  }
  EXPECT_FALSE(counts.median_exact());
  EXPECT_EQ(counts.count(), values.size());
  EXPECT_EQ(counts.min(), *std::min_element(values.begin(), values.end()));
  EXPECT_EQ(counts.max(), *std::max_element(values.begin(), values.end()));
  const auto in = [&](std::uint64_t low, std::uint64_t high) {
    return static_cast<std::uint64_t>(std::count_if(
        values.begin(), values.end(), [&](std::uint64_t v) { return v >= low && v <= high; }));
  };
  EXPECT_EQ(counts.in_range(0), in(100, 5000));
  EXPECT_EQ(counts.in_range(1), in(70'001, 70'003));
  EXPECT_EQ(counts.in_range(2), 0u);
  // Within a bin: 65,536 bins over a million values are a few dozen wide.
  const auto exact = static_cast<double>(lower_median(values));
  EXPECT_NEAR(static_cast<double>(counts.median()), exact, 64.0);
}

// Each value is in exactly one of the spans for_each tells, with the span's count, before and after
// the large values are binned.
TEST(ValueCounts, EachSpanHoldsExactlyTheValuesCountedInIt) {
  for (const int n : {1'000, 200'000}) {  // few distinct large values, then binned ones
    SCOPED_TRACE(n);
    ValueCounts counts;
    std::mt19937_64 random(5);
    std::vector<std::uint64_t> values;
    for (int k = 0; k < n; ++k) {
      values.push_back(k % 3 == 0 ? random() % ValueCounts::kTable : random() % 1'000'000);
      counts.add(values.back());
    }
    std::sort(values.begin(), values.end());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    std::uint64_t total = 0;
    counts.for_each([&](std::uint64_t from, std::uint64_t width, std::uint64_t count) {
      ASSERT_NE(count, 0u);
      const auto in = std::lower_bound(values.begin(), values.end(), from + width) -
                      std::lower_bound(values.begin(), values.end(), from);
      EXPECT_EQ(static_cast<std::uint64_t>(in), count) << from << " +" << width;
      spans.emplace_back(from, width);
      total += count;
    });
    EXPECT_EQ(total, values.size());
    std::sort(spans.begin(), spans.end());
    for (std::size_t k = 1; k < spans.size(); ++k) {
      EXPECT_LE(spans[k - 1].first + spans[k - 1].second, spans[k].first);  // no overlap
    }
    EXPECT_EQ(counts.median_exact(), n == 1'000);
  }
}

}  // namespace
}  // namespace i2c::analysis
