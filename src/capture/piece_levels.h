// The line levels of a piece of a text capture scanned on its own, before the levels at its start
// are known: each line's level is known once the piece sets it, and until then it is whatever it
// was before the piece. The piece's runs are kept as LineLevels would write them, and joined to
// the levels before the piece once those are known.
#pragma once

#include <cstdint>
#include <vector>

#include "capture/line_levels.h"

namespace i2c::capture {

// A run as a piece keeps it: the sample it ends before, and in the top byte its levels.
class PieceRuns {
 public:
  static constexpr unsigned kScl = 1;
  static constexpr unsigned kSda = 2;
  static constexpr unsigned kSclKnown = 4;
  static constexpr unsigned kSdaKnown = 8;

  void clear() { runs_.clear(); }
  void add(std::uint64_t end, unsigned levels) {
    runs_.push_back(end | std::uint64_t{levels} << kLevelsAt);
  }

  // Writes the runs after what `levels` has written, the levels not known taken from `levels`
  // as it stood before the piece, and leaves it at `last`, the levels after the piece.
  void join(LineLevels& levels, unsigned last) const {
    const unsigned before = (levels.scl() ? kScl : 0) | (levels.sda() ? kSda : 0);
    for (const std::uint64_t run : runs_) {
      const unsigned word = known(static_cast<unsigned>(run >> kLevelsAt), before);
      levels.set_scl((word & kScl) != 0);
      levels.set_sda((word & kSda) != 0);
      levels.advance_to(run & kEndMask);
    }
    const unsigned word = known(last, before);
    levels.set_scl((word & kScl) != 0);
    levels.set_sda((word & kSda) != 0);
  }

 private:
  static constexpr unsigned kLevelsAt = 56;
  static constexpr std::uint64_t kEndMask = (std::uint64_t{1} << kLevelsAt) - 1;

  // The levels given, with those not known taken from `before`.
  static unsigned known(unsigned levels, unsigned before) {
    const unsigned mask = (levels & kSclKnown ? kScl : 0) | (levels & kSdaKnown ? kSda : 0);
    return (levels & mask) | (before & ~mask);
  }

  std::vector<std::uint64_t> runs_;
};

// Levels as a reader's loop sets them (as LineLevels takes them), kept as a piece's runs.
class PieceLevels {
 public:
  explicit PieceLevels(PieceRuns& runs) : runs_(runs) {}

  // As LineLevels::advance_to. The samples written before the piece are not known: every run
  // up to the first one after sample 0 is kept, and the join drops those with nothing new.
  void advance_to(std::uint64_t sample) {
    if (sample <= next_) return;
    runs_.add(sample, levels_);
    next_ = sample;
  }
  void set_scl(bool high) { levels_ = (levels_ & ~PieceRuns::kScl) | PieceRuns::kSclKnown | (high ? PieceRuns::kScl : 0); }
  void set_sda(bool high) { levels_ = (levels_ & ~PieceRuns::kSda) | PieceRuns::kSdaKnown | (high ? PieceRuns::kSda : 0); }
  // A change of a line chosen by `scl` and `sda`, without a branch on which.
  void change(bool scl, bool sda, bool high) {
    const unsigned value = high ? PieceRuns::kScl | PieceRuns::kSda : 0;
    const unsigned mask = (scl ? PieceRuns::kScl : 0) | (sda ? PieceRuns::kSda : 0);
    levels_ = (levels_ & ~mask) | (value & mask) | mask << 2;
  }
  unsigned levels() const { return levels_; }

 private:
  PieceRuns& runs_;
  unsigned levels_ = 0;  // none known
  std::uint64_t next_ = 0;
};

}  // namespace i2c::capture
