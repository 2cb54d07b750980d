// The bus lines as a stream of changes: the levels at sample 0, then each sample at which either
// line differs from the sample before, with the new levels (bit 0 SCL, bit 1 SDA). Any reader of
// any capture format can feed an analysis this way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace i2c::analysis {

struct LevelChange {
  std::uint64_t sample = 0;
  unsigned levels = 0;  // bit 0 SCL, bit 1 SDA
};

class LevelSink {
 public:
  virtual ~LevelSink() = default;
  // The levels of sample 0; called once, before any change, when there is a sample at all.
  virtual void first_levels(unsigned levels) = 0;
  // Changes in ascending sample order, each with levels that differ from the ones before.
  virtual void level_changes(const LevelChange* changes, std::size_t n) = 0;
};

}  // namespace i2c::analysis
