// The event log: one line per kept event, to the console and then to the control file.
#pragma once

#include "decode/bus_types.h"
#include "decode/event_texts.h"
#include "io/stream_writer.h"

namespace i2c {

class EventLog {
 public:
  EventLog(StreamWriter& console, StreamWriter& control_file)
      : console_(console), control_file_(control_file) {}

  // Drops an event whose kind repeats the kind offered just before it; keeps every other one.
  void log_event(EventKind kind, EventText text);

 private:
  StreamWriter& console_;
  StreamWriter& control_file_;
  int last_kind_ = 0;  // no event has kind 0, so the first one is always written
};

}  // namespace i2c
