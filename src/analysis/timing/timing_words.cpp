/*
 * Settles the sample rate and creates the timing check from it. Whichever of begin, take or check
 * comes first leads here, and later calls find the check made and change nothing.
 */
#include "analysis/timing/timing_words.h"

#include <cmath>

#include "capture/setting_error.h"
#include "capture/text/text_values.h"

namespace i2c::analysis {
namespace {

std::uint64_t rate_of_file(double samplerate) {
  using capture::Setting;
  using capture::SettingError;
  if (samplerate <= 0) {
    throw SettingError(SettingError::Kind::Request, "", "",
                       "timing: the sample rate is required and this input does not record one: "
                       "give " +
                           Setting::Samplerate + " RATE, such as 8M");
  }
  // Later arithmetic is on integers, so a fractional rate is refused, not rounded. Up to 1e15 a
  // double holds whole numbers exactly, so the cast below loses nothing.
  if (std::floor(samplerate) != samplerate || samplerate > 1e15) {
    throw SettingError(SettingError::Kind::Request, "", "",
                       "timing: the input's sample rate, " + capture::rate_to_text(samplerate) +
                           ", is no whole number of Hz; give " + Setting::Samplerate +
                           " in whole Hz");
  }
  return static_cast<std::uint64_t>(samplerate);
}

}  // namespace

void TimingWords::start(double samplerate) {
  if (check_) return;
  setup_.rate = given_rate_ ? *given_rate_ : rate_of_file(samplerate);
  setup_.first_sample = window_.range().from;
  // The setup is moved from, which is sound only because the test at the top lets this run once.
  check_ = std::make_unique<TimingCheck>(std::move(setup_));  // large
}

}  // namespace i2c::analysis
