// Output made away from the writers: the events of some stretch of a piece, kept as the numbers
// of their texts (two bytes an event, a quarter of their lines), and the image bytes among them,
// held in fixed room until their lines are written, in capture order or at their places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "io/stream_writer.h"
#include "output/event_log.h"

namespace i2c {

struct OutputChunk {
  // Room for `event_room` events and `image_room` image bytes; the memory belongs to whoever
  // handed the chunk out.
  std::uint16_t* events = nullptr;  // EventText::id() of each kept event
  std::uint8_t* image = nullptr;
  // For each image byte, the events before it, its own line's included.
  std::uint32_t* image_events = nullptr;
  std::size_t event_room = 0;
  std::size_t image_room = 0;

  std::size_t event_count = 0;
  std::size_t image_used = 0;
  // The bytes of the events' lines on the console and in the control file.
  std::uint64_t console_bytes = 0;
  std::uint64_t control_bytes = 0;
  OutputChunk* next = nullptr;  // in a queue of chunks

  void clear() {
    event_count = image_used = 0;
    console_bytes = control_bytes = 0;
  }
  // Bytes one chunk of `event_room` events needs, with image room or without.
  static std::size_t bytes_needed(std::size_t event_room, bool with_image);
  // Lays a chunk out in `memory` of bytes_needed() bytes.
  void place(unsigned char* memory, std::size_t event_room, bool with_image);
};

// Writes the chunk's image bytes and gives the events a sequential run would then have written:
// all of them, or, when an image write does not deliver every byte, those up to and with the line
// of the first byte not delivered (`delivered` false: the run must end there).
struct ChunkEnd {
  std::size_t events = 0;
  bool delivered = true;
};
ChunkEnd write_image_bytes(const OutputChunk& chunk, std::FILE* image_file);

// Passes a chunk on as a sequential run would have written it, through writers in order: the
// image bytes, and the lines up to the end, with the control file's lines from `control`. False
// when an image write did not deliver every byte: the run must end there.
bool pass_on_chunk(const OutputChunk& chunk, io::StreamWriter& console,
                   io::StreamWriter& control_file, std::FILE* image_file,
                   const EventLine* control = control_lines());

}  // namespace i2c
