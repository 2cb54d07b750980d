// Counts per distinct value: exact medians, in the table and past it, and what stays exact once
// more distinct values than the bound come.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "analysis/value_counts.h"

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

}  // namespace
}  // namespace i2c::analysis
