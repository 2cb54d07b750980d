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
      // 32-bit counts, carried into `carries_` when they wrap: a store to them cannot be taken
      // for one to the 64-bit state of the analysis, which then stays in registers.
      if (++table_[n] == 0) carry(n);
    } else {
      add_large(n);
    }
  }

  std::uint64_t count() const;
  std::uint64_t min() const;  // only when count() != 0
  std::uint64_t max() const;
  // The lower median: the ((count - 1) / 2)-th value in ascending order (from 0). Within a bin's
  // width when median_exact() is false.
  std::uint64_t median() const;
  bool median_exact() const { return shift_ == 0; }
  // How many values fell in ranges[i], exactly.
  std::uint64_t in_range(std::size_t i) const;

 private:
  void add_large(std::uint64_t n);
  void carry(std::uint64_t n);
  void merge_bins();

  std::uint64_t table_count(std::uint64_t n) const {
    const std::uint64_t carried = carries_.empty() ? 0 : carries_[n];
    return (carried << 32) | table_[n];
  }

  // In the object itself, so that adding a value follows no pointer.
  std::array<std::uint32_t, kTable> table_{};
  std::vector<std::uint32_t> carries_;                      // 2^32 each, made on the first wrap
  std::unordered_map<std::uint64_t, std::uint64_t> large_;  // value >> shift_ -> count
  unsigned shift_ = 0;
  std::uint64_t large_count_ = 0;
  std::uint64_t large_min_ = UINT64_MAX;
  std::uint64_t large_max_ = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_;
  std::vector<std::uint64_t> large_in_range_;  // of the values at or above kTable
};

}  // namespace i2c::analysis
