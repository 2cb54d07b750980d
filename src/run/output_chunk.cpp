#include "run/output_chunk.h"

#include <cstddef>

namespace i2c {
namespace {

// Every image byte comes with a data line of its own.
constexpr std::size_t kEventsPerImageByte = 1;

}  // namespace

std::size_t OutputChunk::bytes_needed(std::size_t event_room, bool with_image) {
  const std::size_t image_room = with_image ? event_room / kEventsPerImageByte + 1 : 0;
  const std::size_t bytes =
      event_room * sizeof(std::uint16_t) + image_room * (1 + sizeof(std::uint32_t));
  // Rounded up, so that chunks laid out one after the other keep their offsets aligned.
  constexpr std::size_t kAlign = alignof(std::max_align_t);
  return (bytes + kAlign - 1) / kAlign * kAlign;
}

void OutputChunk::place(unsigned char* memory, std::size_t room, bool with_image) {
  event_room = room;
  image_room = with_image ? room / kEventsPerImageByte + 1 : 0;
  // The widest first, where the memory is aligned for them.
  image_events = reinterpret_cast<std::uint32_t*>(memory);
  events = reinterpret_cast<std::uint16_t*>(image_events + image_room);
  image = reinterpret_cast<std::uint8_t*>(events + room);
  clear();
}

ChunkEnd write_image_bytes(const OutputChunk& chunk, std::FILE* image_file) {
  ChunkEnd end{chunk.event_count, true};
  if (chunk.image_used != 0) {
    // One request for all the chunk's bytes: the stream reports, like for one byte at a time,
    // the bytes it took before the write that failed to pass its buffer on.
    const std::size_t n = std::fwrite(chunk.image, 1, chunk.image_used, image_file);
    if (n < chunk.image_used) {
      end.events = chunk.image_events[n];
      end.delivered = false;
    }
  }
  return end;
}

bool pass_on_chunk(const OutputChunk& chunk, io::StreamWriter& console,
                   io::StreamWriter& control_file, std::FILE* image_file,
                   const EventLine* control) {
  const ChunkEnd end = write_image_bytes(chunk, image_file);
  write_lines(console, console_lines(), chunk.events, end.events);
  write_lines(control_file, control, chunk.events, end.events);
  return end.delivered;
}

}  // namespace i2c
