/*
 * Counts measured values and answers for their number, extremes, median and membership of ranges.
 * Values below kTable have a slot each; larger ones go into a map of bins 2^shift_ wide, which
 * widen coarsens when the map grows too full. What binning would blur is therefore tallied apart
 * as each value arrives: the large values' count, least, greatest and range hits.
 */
#include "analysis/timing/value_counts.h"

#include <algorithm>

namespace i2c::analysis {

void ValueCounts::set_ranges(std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges) {
  ranges_ = std::move(ranges);
  large_in_range_.assign(ranges_.size(), 0);
}

void ValueCounts::add_all(const ValueCounts& other) {
  for (std::uint64_t v = 0; v < kTable; ++v) table_[v] += other.table_count(v);
  if (other.large_count_ == 0) return;
  while (shift_ < other.shift_) widen();
  // Each of its bins as values at the bin's start, kept within its exact least and greatest.
  for (const auto& [bin, n] : other.large_) {
    // A bin's start can lie below every value in it, hence the clamp.
    add_large(std::clamp(bin << other.shift_, other.large_min_, other.large_max_), n);
  }
  // Bin starts can fall short of the true greatest value, so the extremes are taken over from
  // `other` directly.
  large_min_ = std::min(large_min_, other.large_min_);
  large_max_ = std::max(large_max_, other.large_max_);
}

void ValueCounts::add_large(std::uint64_t n) {
  add_large(n, 1);
}

void ValueCounts::add_large(std::uint64_t n, std::uint64_t times) {
  large_count_ += times;
  large_min_ = std::min(large_min_, n);
  large_max_ = std::max(large_max_, n);
  // Done before the value is shifted into its bin, where it can no longer be told from its
  // neighbours.
  for (std::size_t i = 0; i < ranges_.size(); ++i) {
    if (n >= ranges_[i].first && n <= ranges_[i].second) large_in_range_[i] += times;
  }
  large_[n >> shift_] += times;
  if (large_.size() > kMostDistinct) merge_bins();
}

void ValueCounts::merge_bins() {
  // Halve the resolution until a quarter of the room is free again, so merging stays rare.
  while (large_.size() > kMostDistinct * 3 / 4) widen();
}

void ValueCounts::widen() {
  std::unordered_map<std::uint64_t, std::uint64_t> wider;
  wider.reserve(large_.size());
  // Bins pair up by dropping the lowest bit: at width 1, the values 5000 and 5001 both move to bin
  // 2500.
  for (const auto& [bin, n] : large_) wider[bin >> 1] += n;
  large_ = std::move(wider);
  ++shift_;
}

std::uint64_t ValueCounts::count() const {
  std::uint64_t n = large_count_;
  for (std::uint64_t v = 0; v < kTable; ++v) n += table_count(v);
  return n;
}

std::uint64_t ValueCounts::min() const {
  for (std::uint64_t v = 0; v < kTable; ++v) {
    // Any table value is smaller than any large one, so the map matters only when the table is
    // empty.
    if (table_count(v) != 0) return v;
  }
  return large_min_;
}

std::uint64_t ValueCounts::max() const {
  if (large_count_ != 0) return large_max_;
  for (std::uint64_t v = kTable; v-- > 0;) {
    if (table_count(v) != 0) return v;
  }
  return 0;
}

std::uint64_t ValueCounts::median() const {
  const std::uint64_t total = count();
  if (total == 0) return 0;
  // With 4 values one is passed over, so the second smallest is the median.
  std::uint64_t left = (total - 1) / 2;  // values to pass over before the median
  for (std::uint64_t v = 0; v < kTable; ++v) {
    if (left < table_count(v)) return v;
    left -= table_count(v);
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bins(large_.begin(), large_.end());
  // The map has no order, and the walk must go on upwards from the table's values.
  std::sort(bins.begin(), bins.end());
  for (const auto& [bin, n] : bins) {
    if (left < n) return std::clamp(bin << shift_, large_min_, large_max_);
    left -= n;
  }
  return large_max_;
}

std::uint64_t ValueCounts::in_range(std::size_t i) const {
  const auto [low, high] = ranges_[i];
  std::uint64_t n = large_in_range_[i];
  // Covers only the part of the range inside the table; hits from kTable upwards are already in
  // `n`.
  for (std::uint64_t v = low; v <= high && v < kTable; ++v) n += table_count(v);
  return n;
}

}  // namespace i2c::analysis
