// The samples of a piece of a text capture scanned on its own, before the levels at its start
// are known. A line's level is known once the piece sets it; until then it is whatever it was
// before the piece. The piece's first run begins where the piece before left off, at a sample
// not known yet, so it is kept as a run; the samples after it are made into words as the worker
// goes (the unknown bits left 0), with long runs kept as runs between them so that a quiet bus
// takes no memory. Joining the piece fills in the unknown bits and writes it all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "capture/line_levels.h"

namespace i2c::capture {

class PieceSamples {
 public:
  // Levels as a piece has them: SCL, SDA, and whether each is known.
  static constexpr unsigned kScl = 1;
  static constexpr unsigned kSda = 2;
  static constexpr unsigned kSclKnown = 4;
  static constexpr unsigned kSdaKnown = 8;

  void clear() {
    first_ = false;
    used_ = 0;
    runs_.clear();
    scl_from_ = kUnknown;
    sda_from_ = kUnknown;
  }

  // The worker's side, as PieceLevels gives it.
  void first_run(std::uint64_t end, unsigned levels) {
    first_ = true;
    first_end_ = end;
    first_levels_ = levels;
  }
  void run(unsigned levels, std::uint64_t count) {
    if (count > kShortRun) {
      runs_.push_back({used_ / 2, count, levels});
      return;
    }
    if (capacity_ - used_ < 2 * kShortRun) grow();
    // A store of a whole short run, of which `count` words are kept.
    std::memcpy(words_.get() + used_, kRuns[levels & (levels >> 2) & 3], 2 * kShortRun);
    used_ += 2 * static_cast<std::size_t>(count);
  }
  // The words from which each line is known.
  void known(unsigned levels) {
    const std::size_t at = used_ / 2;
    if ((levels & kSclKnown) != 0 && scl_from_ == kUnknown) scl_from_ = at;
    if ((levels & kSdaKnown) != 0 && sda_from_ == kUnknown) sda_from_ = at;
  }
  // Past this a piece's scan stops and leaves the rest to the reader's own loop.
  bool full() const { return used_ >= kMostBytes || runs_.size() >= kMostRuns; }

  // Writes the piece after what `levels` has written, the levels not known taken from `levels`
  // as it stood before the piece, and leaves it at `last`, the levels after the piece. The
  // words are changed in place.
  void join(LineLevels& levels, unsigned last) {
    const unsigned before = (levels.scl() ? kScl : 0) | (levels.sda() ? kSda : 0);
    if (first_) {
      set(levels, known_of(first_levels_, before));
      levels.advance_to(first_end_);
    }
    fill(scl_from_, before & kScl);
    fill(sda_from_, before & kSda);
    std::size_t word = 0;
    for (const Run& r : runs_) {
      levels.write_words(words_.get() + 2 * word, r.at - word);
      const unsigned l = known_of(r.levels, before);
      levels.write_run((l & kScl) != 0, (l & kSda) != 0, r.count);
      word = r.at;
    }
    levels.write_words(words_.get() + 2 * word, used_ / 2 - word);
    set(levels, known_of(last, before));
  }

 private:
  static constexpr std::size_t kShortRun = 16;
  static constexpr std::size_t kMostBytes = std::size_t{2} << 20;
  static constexpr std::size_t kMostRuns = std::size_t{1} << 16;
  static constexpr std::size_t kUnknown = ~std::size_t{0};
  // Each of the four words, a short run of times over.
  alignas(16) static constexpr unsigned char kRuns[4][2 * kShortRun] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0,
       1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
      {2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0,
       2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0},
      {3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0,
       3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0}};

  struct Run {
    std::size_t at;  // the word it comes before
    std::uint64_t count;
    unsigned levels;
  };

  // The levels given, with those not known taken from `before`.
  static unsigned known_of(unsigned levels, unsigned before) {
    const unsigned mask = (levels & kSclKnown ? kScl : 0) | (levels & kSdaKnown ? kSda : 0);
    return (levels & mask) | (before & ~mask);
  }
  static void set(LineLevels& levels, unsigned l) {
    levels.set_scl((l & kScl) != 0);
    levels.set_sda((l & kSda) != 0);
  }
  // Sets `bit` in the words before `from` (all of them when the line is never known).
  void fill(std::size_t from, unsigned bit) {
    if (bit == 0) return;
    const std::size_t words = from == kUnknown ? used_ / 2 : from;
    for (std::size_t i = 0; i < words; ++i) words_[2 * i] |= static_cast<unsigned char>(bit);
  }
  void grow() {
    const std::size_t capacity = capacity_ == 0 ? std::size_t{64} << 10 : 2 * capacity_;
    std::unique_ptr<unsigned char[]> words(new unsigned char[capacity + 2 * kShortRun]);
    if (used_ != 0) std::memcpy(words.get(), words_.get(), used_);
    words_ = std::move(words);
    capacity_ = capacity;
  }

  bool first_ = false;
  std::uint64_t first_end_ = 0;
  unsigned first_levels_ = 0;
  std::unique_ptr<unsigned char[]> words_;  // little-endian, with room for one short run more
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;  // bytes
  std::vector<Run> runs_;
  std::size_t scl_from_ = kUnknown;
  std::size_t sda_from_ = kUnknown;
};

// Levels as a reader's loop sets them (as LineLevels takes them), kept as a piece's samples.
class PieceLevels {
 public:
  explicit PieceLevels(PieceSamples& samples) : samples_(samples) {}

  // As LineLevels::advance_to, but the first run's start is not known.
  void advance_to(std::uint64_t sample) {
    if (!started_) {
      samples_.first_run(sample, levels_);
      started_ = true;
      next_ = sample;
      return;
    }
    if (sample <= next_) return;
    samples_.run(levels_, sample - next_);
    next_ = sample;
  }
  void set_scl(bool high) {
    levels_ =
        (levels_ & ~PieceSamples::kScl) | PieceSamples::kSclKnown | (high ? PieceSamples::kScl : 0);
    mark();
  }
  void set_sda(bool high) {
    levels_ =
        (levels_ & ~PieceSamples::kSda) | PieceSamples::kSdaKnown | (high ? PieceSamples::kSda : 0);
    mark();
  }
  // A change of a line chosen by `scl` and `sda`, without a branch on which.
  void change(bool scl, bool sda, bool high) {
    const unsigned value = high ? PieceSamples::kScl | PieceSamples::kSda : 0;
    const unsigned mask = (scl ? PieceSamples::kScl : 0) | (sda ? PieceSamples::kSda : 0);
    levels_ = (levels_ & ~mask) | (value & mask) | mask << 2;
    mark();
  }
  unsigned levels() const { return levels_; }
  bool full() const { return samples_.full(); }

 private:
  // Tells the samples when a line becomes known.
  void mark() {
    const unsigned known = levels_ & (PieceSamples::kSclKnown | PieceSamples::kSdaKnown);
    if (known != marked_) {
      samples_.known(levels_);
      marked_ = known;
    }
  }

  PieceSamples& samples_;
  unsigned levels_ = 0;  // none known
  unsigned marked_ = 0;
  bool started_ = false;
  std::uint64_t next_ = 0;
};

}  // namespace i2c::capture
