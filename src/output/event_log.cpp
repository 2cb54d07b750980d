/*
 * Turns event ids into ready-made text lines and copies them to writers or to a caller's buffer.
 * The lines are formed once, in one table each for the console, the control file's text stream and
 * the control file's bytes as stored. Copies mostly take a whole fixed-size slot and then advance
 * by the line's real length, so the next line overwrites the excess.
 */
#include "output/event_log.h"

#include <array>
#include <cstring>
#include <string_view>

#include "platform/text_streams.h"

namespace i2c {
namespace {

constexpr std::size_t kSlot = EventLine::kSlot;
using Line = EventLine;

struct LineTable {
  std::array<Line, EventText::kCount> console;
  std::array<Line, EventText::kCount> control;
  std::array<Line, EventText::kCount> stored;
};

// The control file holds CR LF on every platform; where the text stream does not add the CR,
// it is part of the line.
Line form_line(std::string_view text, bool add_cr) {
  Line line;
  auto put = [&](char c) { line.bytes[line.length++] = c; };
  for (char c : text) {
    // A line feed inside the text gets its CR too: with add_cr, "a", line feed, "b" becomes 6
    // bytes, each letter followed by CR LF.
    if (c == '\n' && add_cr) put('\r');
    put(c);
  }
  if (add_cr) put('\r');
  put('\n');
  return line;
}

// The table is built on the first call, once even when threads race to it, and stays unchanged, so
// the references and pointers given out below remain valid.
const LineTable& lines() {
  static const LineTable table = [] {
    LineTable t;
    for (unsigned id = 0; id < EventText::kCount; ++id) {
      // This numbering has to agree with EventText::id(), which indexes the tables: id 65 is data
      // byte 65, and id 300 is address byte 44.
      const EventText text = id < 256    ? EventText::data(static_cast<std::uint8_t>(id))
                             : id < 512  ? EventText::address(static_cast<std::uint8_t>(id - 256))
                             : id == 512 ? EventText::start()
                             : id == 513 ? EventText::stop()
                             : id == 514 ? EventText::ack()
                                         : EventText::nack();
      t.console[id] = form_line(text.str(), false);
      // Where the text stream adds the CR itself, a CR here as well would be stored twice.
      t.control[id] = form_line(text.str(), !platform::kTextStreamsStoreCrLf);
      t.stored[id] = form_line(text.str(), true);
    }
    return t;
  }();
  return table;
}

void put_line(io::StreamWriter& out, const Line& line) {
  // reserve gives at most a block's worth of room, so a block smaller than a slot takes the line
  // by its exact length instead.
  if (out.block_size() < kSlot) {
    out.end_line({line.bytes.data(), line.length});
    return;
  }
  std::memcpy(out.reserve(kSlot), line.bytes.data(), kSlot);
  out.commit_line(line.length);
}

}  // namespace

const EventLine& console_line(EventText text) {
  return lines().console[text.id()];
}

const EventLine& control_line(EventText text) {
  return lines().control[text.id()];
}

const EventLine* console_lines() {
  return lines().console.data();
}

const EventLine* control_lines() {
  return lines().control.data();
}

const EventLine* stored_control_lines() {
  return lines().stored.data();
}

void write_lines(io::StreamWriter& out, const EventLine* table, const std::uint16_t* ids,
                 std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) put_line(out, table[ids[i]]);
}

std::size_t fill_lines(char* out, std::size_t room, const EventLine* table,
                       const std::uint16_t* ids, std::size_t count, std::size_t& taken) {
  std::size_t used = 0;
  std::size_t i = 0;
  // Whole slots are copied while one fits; only the line's own bytes are counted.
  for (; i < count && room - used >= kSlot; ++i) {
    const Line& line = table[ids[i]];
    std::memcpy(out + used, line.bytes.data(), kSlot);
    used += line.length;
  }
  // Near the end of the room a line may fit where a whole slot does not, so exact lengths are
  // copied from here on. The first line that does not fit ends the loop, which keeps the order.
  for (; i < count && room - used >= table[ids[i]].length; ++i) {
    const Line& line = table[ids[i]];
    std::memcpy(out + used, line.bytes.data(), line.length);
    used += line.length;
  }
  // The caller can go on from ids + taken; 0 with a nonzero count means the room was too small for
  // even the first line.
  taken = i;
  return used;
}

void EventLog::log_event(EventKind kind, EventText text, std::uint64_t) {
  // The filter is asked once per event, so the console and the control file get the same events.
  if (!repeats_.keeps(kind)) return;
  put_line(console_, console_line(text));
  put_line(control_file_, control_line(text));
}

}  // namespace i2c
