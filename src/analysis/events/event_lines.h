// The event log's lines for scripts: the lines i2c-decode writes to its control file, made by the
// same texts and the same rule for repeats, into a text output.
#pragma once

#include <cstdint>

#include "capture/sample_window.h"
#include "decode/event_sink.h"
#include "io/block_output.h"
#include "output/event_log.h"

namespace i2c::analysis {

class EventLines final : public EventSink {
 public:
  enum class LineEnd {
    Lf,    // as the console shows them
    CrLf,  // the control file's bytes
  };

  EventLines(io::BlockOutput& out, LineEnd ends)
      : out_(out), lines_(ends == LineEnd::CrLf ? stored_control_lines() : console_lines()) {}

  void log_event(EventKind kind, EventText text, std::uint64_t sample) override;
  // Only the lines of the events in `window` are written; the rule for repeats sees them all, so
  // a line is written as a whole decode writes it.
  void set_window(const capture::SampleRange& window) { window_ = window; }

 private:
  capture::SampleRange window_;
  io::BlockOutput& out_;
  const EventLine* lines_;
  RepeatRule repeats_;  // from kind 0: the first event is always written
};

}  // namespace i2c::analysis
