// A large capture decoded on several threads: cut at cut points (decode/cut_points.h) into pieces
// that decode apart, the pieces decoded by workers, and their output passed on in capture order,
// as each piece's chunks come, by one writer: the thread that runs the decode.
//
// The capture is split into blocks of whole pieces of the read grid. A piece of output starts at
// the first cut point of a block (the capture's first piece at its first sample) and runs to the
// first cut point of a later block. Workers take blocks in order; a worker that finds its block's
// cut point decodes from there across the blocks that follow until it reaches one that has a cut
// point, which the worker that took that block finds, or which it looks for itself when no worker
// has taken the block yet. A capture without cut points is decoded by one worker, in order, while
// the others only find that their blocks hold none.
//
// Memory is bounded whatever the capture's size: each worker has one read buffer, and the chunks
// of output come from a fixed pool (io/ordered_chunks.h). A worker whose piece is not the one
// being written waits for the writer when the pool runs low; a few chunks are kept for the piece
// being written, so that it can always go on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "io/ordered_chunks.h"
#include "io/stream_writer.h"
#include "run/capture_slices.h"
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
    std::int64_t length = 0;      // of the capture in bytes
    std::size_t piece_bytes = 0;  // of the read grid, even, as the sequential reads use it
    std::int64_t pieces_per_block = 0;
    bool rom_synthesis = false;
    std::size_t chunk_text_bytes = std::size_t{64} << 10;
    // For all chunks together. A larger pool lets the workers run further ahead of the piece
    // being written, which on dense traffic (a GB of output) is what they wait for; the default
    // keeps the whole run within 64 MiB: 40 MiB, less a piece for each worker past 16.
    std::size_t chunk_memory = kMostChunkMemory;
  };
  static constexpr std::size_t kMostChunkMemory = std::size_t{40} << 20;
  static constexpr std::size_t kMemoryBudget = std::size_t{56} << 20;  // chunks and read buffers
  // Blocks of at least 2 pieces, and no more than 4096 blocks, so that the record of the blocks
  // stays small whatever the capture's size. Small blocks keep the output of a piece small
  // against the pool of chunks, so that on dense traffic the pieces next in line finish rather
  // than all waiting halfway; larger ones would read less twice (each piece's end is read by two
  // workers).
  static std::int64_t pieces_per_block(std::int64_t pieces);

  explicit ParallelDecode(const Plan& plan);
  ParallelDecode(const ParallelDecode&) = delete;
  ParallelDecode& operator=(const ParallelDecode&) = delete;
  ~ParallelDecode() override;

  // Takes the chunk pool and one reader for each worker. False, with nothing started, when the
  // memory cannot be had.
  bool prepare(std::vector<std::unique_ptr<PieceReader>> readers) noexcept;
  std::int64_t blocks() const { return blocks_; }

  // Decodes on the prepared workers and writes the output in capture order to the console, the
  // control file and, with ROM synthesis, the image file. Empty when no thread could be started:
  // nothing has been written then.
  std::optional<DecodeOutcome> run(io::StreamWriter& console, io::StreamWriter& control_file,
                                   std::FILE* image_file);

  OutputChunk* fresh_chunk(std::int64_t piece) override;
  void hand_over(std::int64_t piece, OutputChunk* chunk) override;

 private:
  static constexpr std::int64_t kCutUnknown = -2;
  static constexpr std::int64_t kNoCut = -1;
  static constexpr std::int64_t kRunEnded = -3;

  struct Block {
    std::int64_t cut = kCutUnknown;  // its first cut point, as a sample index, or kNoCut
    bool read_failed = false;        // of the piece that starts in the block
  };
  struct Piece;

  void work(PieceReader& reader);
  void walk_from(std::int64_t first_block, PieceReader& reader);
  bool decode(Piece& piece, const unsigned char* words, std::size_t from, std::size_t to);
  void end_piece(Piece& piece, bool read_failed);
  bool claim(std::int64_t block);
  std::int64_t wait_for_cut(std::int64_t block);
  void publish_cut(std::int64_t block, std::int64_t cut);
  DecodeOutcome write(io::StreamWriter& console, io::StreamWriter& control_file,
                      std::FILE* image_file);

  Plan plan_;
  std::int64_t pieces_ = 0;  // of the read grid
  std::int64_t blocks_ = 0;
  std::vector<std::unique_ptr<PieceReader>> readers_;
  std::vector<Block> block_;
  std::atomic<std::int64_t> next_block_{0};  // the first block no worker has taken

  struct Free {
    void operator()(unsigned char* p) const;
  };
  std::unique_ptr<unsigned char[], Free> chunk_memory_;
  std::vector<OutputChunk> chunks_;
  io::OrderedChunks<OutputChunk> pool_;  // pieces numbered by the block they start in

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by the mutex: the blocks' cut points and pieces' read failures, and
  bool ended_ = false;  // the writer is done: workers stop
  std::atomic<bool> ending_{false};
};

}  // namespace i2c
