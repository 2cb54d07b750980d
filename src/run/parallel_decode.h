// A large capture decoded on several threads by the one engine (cores/cut_schedule.h): its
// pieces decoded by workers into chunks of output, and each piece's output written by the workers
// themselves, in large writes, as soon as it is known where it goes.
//
// A piece's place in an output is the sum of the sizes of the pieces before it: known once they
// have all been decoded. An output file that has places (a file on disk, the null device) takes
// each piece's bytes there, from whichever worker has them, while other pieces are still being
// decoded; one that takes bytes only in order (a pipe, and the image, whose first failed write
// ends the run at that byte) is written by the worker of the earliest piece not yet written. A
// worker whose piece's place is not known yet keeps its chunks until it is.
//
// Memory is bounded whatever the capture's size: each worker has one read buffer, and the chunks
// of output come from a fixed pool (cores/piece_chunks.h). A worker that needs a chunk when the
// pool runs low waits until chunks come back or its piece's place is known (it then writes its own
// chunks and goes on with one of them); a few chunks are kept for the piece whose place is known,
// so that it can always go on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "cores/cut_schedule.h"
#include "cores/piece_chunks.h"
#include "cores/slice_reader.h"
#include "io/placed_file.h"
#include "io/stream_writer.h"
#include "output/event_log.h"
#include "run/output_chunk.h"
#include "run/piece_output.h"

namespace i2c {

struct DecodeOutcome {
  bool read_all = true;             // false: a read failed, and decoding stopped there
  bool image_write_failed = false;  // the run must end at once
};

// Where a parallel decode writes. An output with a placed file (attached) is written at places
// through it, from its start on; the others through their writers, in order.
struct DecodeOutputs {
  io::StreamWriter& console;
  io::StreamWriter& control_file;
  std::FILE* image_file = nullptr;
  io::PlacedFile* console_at = nullptr;
  io::PlacedFile* control_at = nullptr;
};

class ParallelDecode {
 public:
  struct Plan {
    std::int64_t length = 0;            // of the capture in bytes
    std::size_t slice_bytes = 0;        // of the read grid, even, as the sequential reads use it
    std::int64_t slices_per_block = 0;  // 0: as the grid chooses
    bool rom_synthesis = false;
    // Events a chunk holds (two bytes each): on dense traffic a chunk holds 128 KiB of events and
    // stands for 500 KB of lines of each output, so the pool lets workers run far ahead.
    std::size_t chunk_events = std::size_t{64} << 10;
    // Room of each worker for the lines it writes at places: each write is at most this large.
    std::size_t line_bytes = std::size_t{256} << 10;
    // For all chunks together. A larger pool lets the workers run further ahead of the piece
    // being written, which on dense traffic (a GB of output) is what they wait for; the default
    // keeps the whole run within 64 MiB: 40 MiB, less what the workers' buffers take past 12 MiB.
    std::size_t chunk_memory = kMostChunkMemory;
  };
  static constexpr std::size_t kMostChunkMemory = std::size_t{40} << 20;
  static constexpr std::size_t kMemoryBudget = std::size_t{52} << 20;  // chunks and buffers

  explicit ParallelDecode(const Plan& plan);
  ParallelDecode(const ParallelDecode&) = delete;
  ParallelDecode& operator=(const ParallelDecode&) = delete;
  ~ParallelDecode();

  std::int64_t blocks() const { return grid_.blocks; }

  // Takes the chunk pool and one reader for each worker, each holding `reader_bytes` while it
  // reads (0: a slice), fewer chunks when memory is short. False, with nothing started, when the
  // memory cannot be had.
  bool prepare(std::vector<std::unique_ptr<cores::SliceSource>> readers,
               std::size_t reader_bytes = 0) noexcept;

  // Decodes on the prepared workers, as many as threads can be had, and writes the output as a
  // sequential run would have. A placed output is left positioned after its last byte. Empty
  // when no thread could be started: nothing has been written then.
  std::optional<DecodeOutcome> run(const DecodeOutputs& outputs);

 private:
  class Walker;
  // A worker's room for the lines it makes of the chunks it writes at places.
  struct LineRoom {
    char* console = nullptr;
    char* control = nullptr;
    std::size_t bytes = 0;
  };
  // Where a piece's next bytes go in the console and the control file.
  struct Place {
    std::uint64_t console = 0;
    std::uint64_t control = 0;
    void pass(const OutputChunk& chunk) {
      console += chunk.console_bytes;
      control += chunk.control_bytes;
    }
    void reach(const Place& other) {
      console = std::max(console, other.console);
      control = std::max(control, other.control);
    }
  };
  using Pool = cores::PieceChunks<OutputChunk, Place>;

  // The workers' chunks (ChunkSource), written with their room for lines.
  OutputChunk* next_chunk(std::int64_t piece, OutputChunk* filled, const LineRoom& room);
  void last_chunk(std::int64_t piece, OutputChunk* filled);
  // A piece ended before the first sample of piece `next` (-1: the capture's end, or `stops`).
  void end_piece(std::int64_t piece, std::int64_t next, bool stops, const LineRoom& room);
  // The pool's write function of a worker with room `room`.
  auto writer(const LineRoom& room) {
    return [this, &room](OutputChunk* first, Place& at) { return write(first, at, room); };
  }
  // Writes the chunks from `first` on at `at` (moved past them), in order; false when an image
  // write failed (the run must end).
  bool write(OutputChunk* first, Place& at, const LineRoom& room);

  Plan plan_;
  cores::Grid grid_;
  std::optional<cores::CutSchedule> schedule_;
  std::vector<std::unique_ptr<cores::SliceSource>> readers_;
  std::vector<std::unique_ptr<Walker>> walkers_;

  struct Free {
    void operator()(void* p) const;
  };
  std::unique_ptr<unsigned char[], Free> chunk_memory_;
  std::unique_ptr<char[], Free> line_memory_;
  std::vector<OutputChunk> chunks_;

  Pool pool_;  // pieces numbered by the block they start in

  // Set by run() before the workers start.
  const DecodeOutputs* outputs_ = nullptr;
  const EventLine* control_lines_ = nullptr;
};

// Runs whose console, and whose control file, were written at places since the program started:
// tests read them to know that the path they hold to the one-thread answer was taken.
struct PlacedRuns {
  std::uint64_t console = 0;
  std::uint64_t control = 0;
};
PlacedRuns placed_runs();

}  // namespace i2c
