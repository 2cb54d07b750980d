#include "analysis/bus/capture_events.h"

#include "analysis/bus/same_sample_check.h"

namespace i2c::analysis {
namespace {

// The words of an input go straight to the decoder, piece by piece, as they would from the file
// converted from it.
class DecodedWords final : public capture::WordSink {
 public:
  DecodedWords(EventSink& sink, const EventReading& reading)
      : decoder_(sink, reading.same_sample), reading_(reading) {}
  void begin(double samplerate, const capture::ChosenLines& lines) override {
    if (reading_.began) reading_.began(samplerate, lines);
  }
  void take(const unsigned char* words, std::size_t count) override {
    decoder_.decode(words, count);
  }
  SameSampleFindings finish() { return decoder_.finish(); }

 private:
  SameSampleDecoder decoder_;
  const EventReading& reading_;
};

}  // namespace

CheckedRead read_events(const capture::CaptureInput& input, capture::InputFormat format,
                        EventSink& sink, const EventReading& reading) {
  DecodedWords words(sink, reading);
  CheckedRead checked = read_checked(input, format, words, reading.progress);
  if (auto warning = words.finish().warning(reading.same_sample_option))
    checked.warnings.push_back(std::move(*warning));
  return checked;
}

}  // namespace i2c::analysis
