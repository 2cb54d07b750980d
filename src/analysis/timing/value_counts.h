// A count per distinct value of one measured parameter, for its exact median in bounded memory.
// Small values (most of any capture's figures) are counted in a table; larger ones in a map that,
// past kMostDistinct entries, merges neighbouring values into bins of twice the width, so that the
// median becomes approximate (and says so) while the count, minimum and maximum stay exact.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace i2c::analysis {

class ValueCounts {
 public:
  static constexpr std::uint64_t kTable = 4096;
  static constexpr std::size_t kMostDistinct = 65536;

  // `ranges`: closed ranges [low, high] of values whose number must be told exactly, bins or not.
  explicit ValueCounts(std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {}) {
    set_ranges(std::move(ranges));
  }
  // Before the first value.
  void set_ranges(std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges);

  void add(std::uint64_t n) {
    if (n < kTable) {
      ++recent_[n];
    } else {
      add_large(n);
    }
  }

  // Adds `n` only when `wanted`; without a branch on `wanted` for values in the table.
  void add_if(std::uint64_t n, bool wanted) {
    if (n < kTable) {
      const std::uint64_t slot = wanted ? n : kTable;  // the last slot is never read
      ++recent_[slot];
    } else if (wanted) {
      add_large(n);
    }
  }

  // Moves the 32-bit counts into the 64-bit ones: needed at least every 2^32 - 1 values added.
  void fold() {
    for (std::uint64_t v = 0; v < kTable; ++v) table_[v] += recent_[v];
    recent_.fill(0);
  }
  static constexpr std::uint64_t kFoldEvery = std::uint64_t{1} << 31;

  // Adds every value of `other` (a bin of its as values at the bin's start).
  void add_all(const ValueCounts& other);

  std::uint64_t count() const;
  std::uint64_t min() const;  // only when count() != 0
  std::uint64_t max() const;
  // The lower median: the ((count - 1) / 2)-th value in ascending order (from 0). Within a bin's
  // width when median_exact() is false.
  std::uint64_t median() const;
  bool median_exact() const { return shift_ == 0; }
  // How many values fell in ranges[i], exactly.
  std::uint64_t in_range(std::size_t i) const;
  // Each value counted, as `each(from, width, count)`: `count` values in [from, from + width);
  // the width is 1 but for the large values once they are binned. Small values in ascending
  // order, then the large in no particular order.
  template <typename Each>
  void for_each(Each&& each) const {
    for (std::uint64_t v = 0; v < kTable; ++v) {
      if (table_count(v) != 0) each(v, std::uint64_t{1}, table_count(v));
    }
    for (const auto& [bin, n] : large_) each(bin << shift_, std::uint64_t{1} << shift_, n);
  }

 private:
  void add_large(std::uint64_t n);
  void merge_bins();
  void widen();  // bins of twice the width

  std::uint64_t table_count(std::uint64_t n) const { return table_[n] + recent_[n]; }
  void add_large(std::uint64_t n, std::uint64_t times);

  // In the object itself, so that adding a value follows no pointer.
  // Counts in 32 bits, added into 64 by fold() before they can wrap: a store to them cannot be
  // taken for one to the 64-bit or bool state of an analysis, which then stays in registers.
  std::array<std::uint32_t, kTable + 1> recent_{};  // the last slot for add_if, never read
  std::array<std::uint64_t, kTable> table_{};
  std::unordered_map<std::uint64_t, std::uint64_t> large_;  // value >> shift_ -> count
  unsigned shift_ = 0;
  std::uint64_t large_count_ = 0;
  std::uint64_t large_min_ = UINT64_MAX;
  std::uint64_t large_max_ = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_;
  std::vector<std::uint64_t> large_in_range_;  // of the values at or above kTable
};

}  // namespace i2c::analysis
