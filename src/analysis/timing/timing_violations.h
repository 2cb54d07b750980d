// The measurements that may be violations, in sample order: held in memory up to a bound, then
// appended to a scratch store, and read back once the mode is known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/bus/scratch_store.h"
#include "analysis/timing/timing_limits.h"

namespace i2c::analysis {

struct TimingViolation {
  std::uint64_t sample = 0;   // of the later edge
  std::uint64_t samples = 0;  // the measurement
  TimingParameter parameter = TimingParameter::FScl;
};

class ViolationStore {
 public:
  ViolationStore(ScratchMaker scratch, std::size_t held)
      : scratch_(std::move(scratch)), held_(held) {}

  void add(const TimingViolation& v) {
    held_list_.push_back(v);
    if (held_list_.size() >= held_) spill();
  }
  std::uint64_t size() const { return spilled_ + held_list_.size(); }
  bool spilled() const { return spilled_ != 0; }
  // Every one, in the order added; once, after the last add.
  void for_each(const std::function<void(const TimingViolation&)>& each);

 private:
  void spill();

  ScratchMaker scratch_;
  std::size_t held_;
  std::vector<TimingViolation> held_list_;
  std::unique_ptr<ScratchStore> store_;
  std::uint64_t spilled_ = 0;
};

}  // namespace i2c::analysis
