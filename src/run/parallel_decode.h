// A large capture decoded on several threads by the one engine (cores/cut_schedule.h): its
// pieces decoded by workers into chunks of output, and the chunks passed on in capture order, as
// they come, by one writer: the thread that runs the decode.
//
// Memory is bounded whatever the capture's size: each worker has one read buffer, and the chunks
// of output come from a fixed pool (cores/ordered_chunks.h). A worker whose piece is not the one
// being written waits for the writer when the pool runs low; a few chunks are kept for the piece
// being written, so that it can always go on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "cores/cut_schedule.h"
#include "cores/ordered_chunks.h"
#include "cores/slice_reader.h"
#include "io/stream_writer.h"
#include "run/output_chunk.h"
#include "run/piece_output.h"

namespace i2c {

struct DecodeOutcome {
  bool read_all = true;             // false: a read failed, and decoding stopped there
  bool image_write_failed = false;  // the run must end at once
};

class ParallelDecode final : public ChunkSource {
 public:
  struct Plan {
    std::int64_t length = 0;            // of the capture in bytes
    std::size_t slice_bytes = 0;        // of the read grid, even, as the sequential reads use it
    std::int64_t slices_per_block = 0;  // 0: as the grid chooses
    bool rom_synthesis = false;
    std::size_t chunk_text_bytes = std::size_t{256} << 10;  // large writes, few handovers
    // For all chunks together. A larger pool lets the workers run further ahead of the piece
    // being written, which on dense traffic (a GB of output) is what they wait for; the default
    // keeps the whole run within 64 MiB: 40 MiB, less a slice for each worker past 16.
    std::size_t chunk_memory = kMostChunkMemory;
  };
  static constexpr std::size_t kMostChunkMemory = std::size_t{40} << 20;
  static constexpr std::size_t kMemoryBudget = std::size_t{56} << 20;  // chunks and read buffers

  explicit ParallelDecode(const Plan& plan);
  ParallelDecode(const ParallelDecode&) = delete;
  ParallelDecode& operator=(const ParallelDecode&) = delete;
  ~ParallelDecode() override;

  std::int64_t blocks() const { return grid_.blocks; }

  // Takes the chunk pool and one reader for each worker, fewer chunks when memory is short.
  // False, with nothing started, when the memory cannot be had.
  bool prepare(std::vector<std::unique_ptr<cores::SliceSource>> readers) noexcept;

  // Decodes on the prepared workers, as many as threads can be had, and writes the output in
  // capture order to the console, the control file and, with ROM synthesis, the image file.
  // Empty when no thread could be started: nothing has been written then.
  std::optional<DecodeOutcome> run(io::StreamWriter& console, io::StreamWriter& control_file,
                                   std::FILE* image_file);

  OutputChunk* fresh_chunk(std::int64_t piece) override;
  void hand_over(std::int64_t piece, OutputChunk* chunk) override;

 private:
  class Walker;

  Plan plan_;
  cores::Grid grid_;
  std::optional<cores::CutSchedule> schedule_;
  std::vector<std::unique_ptr<cores::SliceSource>> readers_;
  std::vector<std::unique_ptr<Walker>> walkers_;
  // Of each piece, numbered by its block: its read failed. Written before the piece's chunks
  // are finished, read by the writer after.
  std::vector<unsigned char> read_failed_;

  struct Free {
    void operator()(unsigned char* p) const;
  };
  std::unique_ptr<unsigned char[], Free> chunk_memory_;
  std::vector<OutputChunk> chunks_;
  cores::OrderedChunks<OutputChunk> pool_;
};

}  // namespace i2c
