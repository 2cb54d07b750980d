// The event log: one line per kept event, to the console and then to the control file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "decode/bus_types.h"
#include "decode/event_sink.h"
#include "decode/event_texts.h"
#include "io/stream_writer.h"

namespace i2c {

// An event's line, text and line feed, ready in a slot of fixed size, so that keeping an event is
// a copy of one slot whatever the text.
struct EventLine {
  static constexpr std::size_t kSlot = 16;
  std::array<char, kSlot> bytes{};
  std::size_t length = 0;
};

// The line as the console shows it, and as the control file stores it (CR LF on every platform).
const EventLine& console_line(EventText text);
const EventLine& control_line(EventText text);
// The same lines for every text, in the order of EventText::id(), for a loop that keeps the
// tables at hand.
const EventLine* console_lines();
const EventLine* control_lines();
// The control file's bytes as they are stored, CR LF on every platform: for writers that store
// them as they are (binary), whatever the platform's text streams do.
const EventLine* stored_control_lines();

// Writes the lines of `count` events, given by their EventText::id(), from `table` (one of the
// tables above), as the event log writes each.
void write_lines(io::StreamWriter& out, const EventLine* table, const std::uint16_t* ids,
                 std::size_t count);
// Fills `out` (room for `room` bytes) with the lines of as many of `count` events as fit; gives
// the bytes filled, and in `taken` the events whose lines they are.
std::size_t fill_lines(char* out, std::size_t room, const EventLine* table,
                       const std::uint16_t* ids, std::size_t count, std::size_t& taken);

// Drops an event whose kind repeats the kind offered just before it.
class RepeatRule {
 public:
  // `last` is the kind offered before the first one seen here; 0, which no event has, keeps the
  // first event whatever it is.
  explicit RepeatRule(int last = 0) : last_kind_(last) {}
  bool keeps(EventKind kind) {
    const int k = static_cast<int>(kind);
    if (k == last_kind_) return false;
    last_kind_ = k;
    return true;
  }

 private:
  int last_kind_;
};

class EventLog final : public EventSink {
 public:
  EventLog(io::StreamWriter& console, io::StreamWriter& control_file)
      : console_(console), control_file_(control_file) {}

  // Drops an event whose kind repeats the kind offered just before it; keeps every other one.
  void log_event(EventKind kind, EventText text, std::uint64_t sample) override;

 private:
  io::StreamWriter& console_;
  io::StreamWriter& control_file_;
  RepeatRule repeats_;  // from kind 0: the first event is always written
};

}  // namespace i2c
