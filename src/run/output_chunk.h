// Output made away from the writer: the console and control file bytes of some events and the
// image bytes among them, held in fixed room until the one writer passes them on in capture order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "io/stream_writer.h"

namespace i2c {

struct OutputChunk {
  // Room for `text_room` bytes each of console and control file lines, and `image_room` image
  // bytes; the memory belongs to whoever handed the chunk out.
  char* console = nullptr;
  char* control = nullptr;
  std::uint8_t* image = nullptr;
  // For each image byte, the console and control file bytes before it, its own line included.
  std::uint32_t* console_ends = nullptr;
  std::uint32_t* control_ends = nullptr;
  std::size_t text_room = 0;
  std::size_t image_room = 0;

  std::size_t console_used = 0;
  std::size_t control_used = 0;
  std::size_t image_used = 0;
  OutputChunk* next = nullptr;  // in a queue of chunks

  void clear() { console_used = control_used = image_used = 0; }
  // Bytes one chunk of `text_room` needs, with image room or without.
  static std::size_t bytes_needed(std::size_t text_room, bool with_image);
  // Lays a chunk out in `memory` of bytes_needed() bytes.
  void place(unsigned char* memory, std::size_t text_room, bool with_image);
};

// How much of a chunk a sequential run would have written once its image bytes are written: all
// of it, or, when an image write does not deliver every byte, the lines up to and with the line
// of the first byte not delivered (`delivered` false: the run must end there).
struct ChunkEnds {
  std::size_t console = 0;
  std::size_t control = 0;
  bool delivered = true;
};
ChunkEnds write_image_bytes(const OutputChunk& chunk, std::FILE* image_file);

// Passes a chunk on as a sequential run would have written it: the image bytes, and the lines
// up to the end. When an image write does not deliver every byte, the lines end with the line of
// the first byte not delivered, and it returns false: the run must end there.
bool pass_on_chunk(const OutputChunk& chunk, io::StreamWriter& console,
                   io::StreamWriter& control_file, std::FILE* image_file);

}  // namespace i2c
