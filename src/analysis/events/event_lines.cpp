/*
 * Looks up and appends an event's line, asking repeats_ before window_ so the repeat rule sees
 * every event.
 */
#include "analysis/events/event_lines.h"

namespace i2c::analysis {

void EventLines::log_event(EventKind kind, EventText text, std::uint64_t sample) {
  if (!repeats_.keeps(kind) || !window_.contains(sample)) return;
  const EventLine& line = lines_[text.id()];
  out_.text().append(line.bytes.data(), line.length);
  out_.send_if_full();
}

}  // namespace i2c::analysis
