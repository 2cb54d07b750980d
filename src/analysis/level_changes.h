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

// Finds the changes in captures of ours (16-bit little-endian words, bit 0 SCL, bit 1 SDA, other
// bits ignored) handed over in consecutive pieces, and passes them on in batches.
class CaptureChangeScan {
 public:
  explicit CaptureChangeScan(LevelSink& sink) : sink_(sink) {}

  void feed(const unsigned char* words, std::size_t count);
  // Passes on the changes still held; the number of samples seen.
  std::uint64_t finish();

 private:
  static constexpr std::size_t kBatch = 4096;

  void flush() {
    sink_.level_changes(batch_, held_);
    held_ = 0;
  }

  LevelSink& sink_;
  std::uint64_t samples_ = 0;
  unsigned previous_ = 0;
  std::size_t held_ = 0;
  LevelChange batch_[kBatch + 16];
};

}  // namespace i2c::analysis
