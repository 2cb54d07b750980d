// An input of any format decoded, streaming: every event the bus decoder offers goes to a sink.
#pragma once

#include <functional>
#include <string_view>

#include "analysis/bus/line_check.h"
#include "capture/capture_input.h"
#include "capture/channels.h"
#include "decode/bus_decoder.h"
#include "decode/event_sink.h"

namespace i2c::analysis {

struct EventReading {
  // Told the sample rate (0 when unknown) and the lines before the first event.
  std::function<void(double samplerate, const capture::ChosenLines& lines)> began;
  // Called after each piece of the input read, once its events were offered.
  capture::ReadProgress progress;
  SameSample same_sample = SameSample::Condition;
  // How the warning names the other rule's option.
  std::string_view same_sample_option = "--same-sample data";
};

// Decodes an input (see read_checked) into `sink`; its words go to the decoder as they would
// from the file converted from it, so sample indices are those of that file. The warnings say
// what SameSample::Data gives when the rule read conditions in samples where SCL rose.
CheckedRead read_events(const capture::CaptureInput& input, capture::InputFormat format,
                        EventSink& sink, const EventReading& reading = {});

}  // namespace i2c::analysis
