// A window of time over a capture, as --from and --to give it: each bound a sample index or a
// time from the capture's first sample, turned into sample indices once the sample rate is known
// (a time needs one). The samples of a capture stay where they are: what lies in the window is
// picked by its sample index, so a transfer under way when the window opens is read as a walk
// from the beginning reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "capture/word_sink.h"

namespace i2c::capture {

struct WindowBound {
  std::optional<std::uint64_t> sample;  // "#123456"
  double seconds = 0;                   // else "1.5ms", "2s"
  std::string text;                     // as given, for messages
};

// [from, to) in samples: a sample is in it when from <= it < to.
struct SampleRange {
  std::uint64_t from = 0;
  std::uint64_t to = UINT64_MAX;
  bool contains(std::uint64_t sample) const { return sample >= from && sample < to; }
  bool whole() const { return from == 0 && to == UINT64_MAX; }
};

struct SampleWindow {
  std::optional<WindowBound> from;  // --from: the first sample in the window
  std::optional<WindowBound> to;    // --to: the first sample after it
  bool whole() const { return !from && !to; }
  // The samples of the window at `rate` Hz (0: unknown). A time without a rate, or a window that
  // ends before it begins, is a request error naming the option.
  SampleRange range(double rate) const;
};

// A word sink that passes on only the words of a window, the first of them as if it were the
// capture's first: for what cuts the samples (convert, export) or times them.
class WindowWords final : public WordSink {
 public:
  WindowWords(const SampleWindow& window, WordSink& out) : window_(window), out_(out) {}

  void begin(double samplerate, const ChosenLines& lines) override;
  void take(const unsigned char* words, std::size_t count) override;

  const SampleRange& range() const { return range_; }
  std::uint64_t passed() const { return passed_; }  // words passed on
  std::uint64_t seen() const { return at_; }        // words taken

 private:
  const SampleWindow& window_;
  WordSink& out_;
  SampleRange range_;
  bool begun_ = false;
  std::uint64_t at_ = 0;  // the sample index of the next word taken
  std::uint64_t passed_ = 0;
};

}  // namespace i2c::capture
