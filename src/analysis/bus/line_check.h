// Which lines of a capture carry I2C: the pair that gives the most acknowledged address bytes
// when the channels' names do not say, and a look at the start of the lines chosen, with the
// likely cause when they look wrong (swapped, undersampled, no I2C traffic there).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_input.h"

namespace i2c::analysis {

// How far the lines are looked at: until they show enough evidence, kEnoughAcknowledged
// acknowledged address bytes, or a bounded amount of work is done, counted in samples and pairs
// of channels (never by a clock, so that an input gives the same answer on any machine under
// any load): about a second on a 2026 PC. Each pair tried gets an equal share of kPickBudget
// samples (at least kFewestPickSamples); the lines read are checked over at most kCheckSamples.
constexpr std::uint64_t kEnoughAcknowledged = 16;
constexpr std::uint64_t kPickBudget = std::uint64_t{1} << 28;
constexpr std::uint64_t kFewestPickSamples = std::uint64_t{1} << 16;
std::uint64_t pick_samples(std::size_t channels);
// The most unnamed channels whose pairs are tried (a 16-channel analyzer's), so that the work a
// sample stays bounded; beyond these the lines are asked for instead. A format that reads several
// channels at once (capture::Format::reads_at_once) tries every pair in one read of the input;
// any other reads it again for each pair.
constexpr std::size_t kMostPickedChannels = capture::kMostLinesAtOnce;
constexpr std::uint64_t kCheckSamples = std::uint64_t{1} << 28;

struct LinesPicked {
  capture::ChosenLines lines;
  // Address bytes, up to kEnoughAcknowledged, over the first pick_samples() samples at most.
  std::uint64_t acknowledged = 0;
};

struct CheckedRead {
  capture::InputRead read;
  std::optional<LinesPicked> picked;  // when the names did not say
  std::vector<std::string> warnings;  // about the lines read, for standard error
};

// capture::read_input, but when no channel is named for either line and none was asked for, the
// pair of channels with the most acknowledged address bytes (up to kEnoughAcknowledged) over its
// share of samples is read (when none has any, or there are more than kMostPickedChannels, the
// error stays, saying so). The lines read are checked until they show enough or kCheckSamples
// have passed.
CheckedRead read_checked(const capture::CaptureInput& input, capture::InputFormat format,
                         capture::WordSink& sink, const capture::ReadProgress& progress);

// The look at the lines read that read_checked makes, for a reader of its own (the listing on every
// core reads the capture in slices).
class LeadingSamples;
class LineCheck {
 public:
  LineCheck();
  ~LineCheck();
  LineCheck(const LineCheck&) = delete;
  LineCheck& operator=(const LineCheck&) = delete;
  // Takes the words that follow those taken before; false once it has seen enough.
  bool take(const unsigned char* words, std::size_t count);
  // The warnings read_checked gives for these samples of `read`.
  std::vector<std::string> warnings(const capture::InputRead& read) const;

 private:
  std::unique_ptr<LeadingSamples> leading_;
};

// "picked: 45 address bytes acknowledged"
std::string picked_text(const LinesPicked& picked);
// "no channel is named SCL or SDA: SCL from D0, SDA from D1 (picked: ...)": what standard error
// and the report say of lines picked.
std::string lines_picked_text(const LinesPicked& picked);

}  // namespace i2c::analysis
