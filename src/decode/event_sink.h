// What the bus decoder offers every event to: the event log, or whatever reads the events.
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
};

// The events of a stretch decoded from sample `first` on, passed on with the whole capture's
// indices.
class FromSample final : public EventSink {
 public:
  FromSample(EventSink& out, std::uint64_t first) : out_(out), first_(first) {}
  void log_event(EventKind kind, EventText text, std::uint64_t sample) override {
    out_.log_event(kind, text, first_ + sample);
  }

 private:
  EventSink& out_;
  std::uint64_t first_;
};

}  // namespace i2c
