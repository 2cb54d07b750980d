// The words of any input into a timing check, which is made once the input has told its rate: the
// one given for it, else its own, in whole Hz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "analysis/timing/timing_check.h"
#include "capture/sample_window.h"
#include "capture/word_sink.h"

namespace i2c::analysis {

class TimingWords final : public capture::WordSink {
 public:
  // `given_rate`: the rate given for the input, if any. `window`: what passes the words on to
  // this; its first sample places the violations in the capture.
  TimingWords(std::optional<std::uint64_t> given_rate, TimingSetup setup,
              const capture::WindowWords& window)
      : given_rate_(given_rate), setup_(std::move(setup)), window_(window) {}

  void begin(double samplerate, const capture::ChosenLines&) override { start(samplerate); }
  void take(const unsigned char* words, std::size_t count) override {
    if (!check_) start(0);
    check_->feed_capture(words, count);
  }

  // The check, made now if the input had no sample to begin with. Without a rate given, an input
  // that records none, or none in whole Hz, is a request error naming the rate's setting.
  TimingCheck& check(double samplerate) {
    if (!check_) start(samplerate);
    return *check_;
  }

 private:
  void start(double samplerate);

  std::optional<std::uint64_t> given_rate_;
  TimingSetup setup_;
  const capture::WindowWords& window_;
  std::unique_ptr<TimingCheck> check_;
};

}  // namespace i2c::analysis
