/*
 * Turns window bounds into sample indices and cuts a stream of words down to them. The range is
 * worked out once the rate is known; each block is then placed by a running index, and only its
 * overlap reaches the sink.
 */
#include "capture/sample_window.h"

#include <algorithm>
#include <cmath>

#include "capture/setting_error.h"

namespace i2c::capture {
namespace {

std::uint64_t sample_of(const WindowBound& b, double rate, const char* option) {
  if (b.sample) return *b.sample;
  if (rate <= 0) {
    throw request_error(
        "", Wording(std::string(option) + " " + b.text + ": a time needs the capture's ") +
                Setting::Samplerate + "; give it, or a sample index such as #1000");
  }
  // The first sample at or after the time; a hair's rounding below a whole sample is that sample.
  const double at = std::ceil(b.seconds * rate - 1e-6);
  if (at <= 0) return 0;
  // Just under 2^64, past which the cast would be undefined.
  if (at >= 1.8e19) return UINT64_MAX;
  return static_cast<std::uint64_t>(at);
}

}  // namespace

SampleRange SampleWindow::range(double rate) const {
  SampleRange r;
  if (from) r.from = sample_of(*from, rate, "--from");
  if (to) r.to = sample_of(*to, rate, "--to");
  if (from && to && r.to <= r.from) {
    throw request_error("", Wording("--to " + to->text + " is not after --from " + from->text +
                                    ": the window holds no sample"));
  }
  return r;
}

void WindowWords::begin(double samplerate, const ChosenLines& lines) {
  // Comes first so that a bad window throws before the sink has begun.
  range_ = window_.range(samplerate);
  begun_ = true;
  out_.begin(samplerate, lines);
}

void WindowWords::take(const unsigned char* words, std::size_t count) {
  // With no rate, index bounds still work but a time bound throws.
  if (!begun_) range_ = window_.range(0);
  begun_ = true;
  const std::uint64_t first = std::max(at_, range_.from);
  const std::uint64_t last = std::min(at_ + count, range_.to);
  if (first < last) {
    // Two bytes a word: with at_ 100 and from 120, 40 bytes are skipped.
    out_.take(words + 2 * (first - at_), static_cast<std::size_t>(last - first));
    passed_ += last - first;
  }
  at_ += count;
}

}  // namespace i2c::capture
