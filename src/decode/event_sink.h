// What the bus decoder calls out to: the event log and the rule for finished data bytes.
#pragma once

#include <cstdint>
#include "decode/bus_types.h"
#include "decode/event_texts.h"

namespace i2c {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // `sample` is the index, from the capture's first sample, of the sample that showed the event.
  virtual void log_event(EventKind kind, EventText text, std::uint64_t sample) = 0;
  // Called right after a data byte's line was offered; returns true when the run must end.
  virtual bool take_data_byte(std::uint8_t byte, TransferPhase phase) = 0;
};

}  // namespace i2c
