#include "run/output_chunk.h"

#include <cstddef>
#include <string_view>

namespace i2c {
namespace {

// Every image byte comes with a data line of at least three bytes: "5A\n".
constexpr std::size_t kShortestDataLine = 3;

}  // namespace

std::size_t OutputChunk::bytes_needed(std::size_t text_room, bool with_image) {
  const std::size_t image_room = with_image ? text_room / kShortestDataLine + 1 : 0;
  const std::size_t bytes = 2 * text_room + image_room * (1 + 2 * sizeof(std::uint32_t));
  // Rounded up, so that chunks laid out one after the other keep their offsets aligned.
  constexpr std::size_t kAlign = alignof(std::max_align_t);
  return (bytes + kAlign - 1) / kAlign * kAlign;
}

void OutputChunk::place(unsigned char* memory, std::size_t room, bool with_image) {
  text_room = room;
  image_room = with_image ? room / kShortestDataLine + 1 : 0;
  // The offsets first, where the memory is aligned for them.
  console_ends = reinterpret_cast<std::uint32_t*>(memory);
  control_ends = console_ends + image_room;
  console = reinterpret_cast<char*>(control_ends + image_room);
  control = console + room;
  image = reinterpret_cast<std::uint8_t*>(control + room);
  clear();
}

ChunkEnds write_image_bytes(const OutputChunk& chunk, std::FILE* image_file) {
  ChunkEnds ends{chunk.console_used, chunk.control_used, true};
  if (chunk.image_used != 0) {
    // One request for all the chunk's bytes: the stream reports, like for one byte at a time,
    // the bytes it took before the write that failed to pass its buffer on.
    const std::size_t n = std::fwrite(chunk.image, 1, chunk.image_used, image_file);
    if (n < chunk.image_used) {
      ends.console = chunk.console_ends[n];
      ends.control = chunk.control_ends[n];
      ends.delivered = false;
    }
  }
  return ends;
}

bool pass_on_chunk(const OutputChunk& chunk, io::StreamWriter& console,
                   io::StreamWriter& control_file, std::FILE* image_file) {
  const ChunkEnds ends = write_image_bytes(chunk, image_file);
  console.write_through({chunk.console, ends.console});
  control_file.write_through({chunk.control, ends.control});
  return ends.delivered;
}

}  // namespace i2c
