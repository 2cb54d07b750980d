// The one way a capture is decoded on several threads: cut at cut points (decode/cut_points.h)
// into pieces that decode apart, the pieces decoded by workers, and their output passed on in
// capture order by one writer.
//
// Words: the capture is read in slices (one read request each, slice_reader.h); slices are
// grouped in blocks; a piece is the stretch between two cut points, numbered by the block it
// starts in. A piece starts at the first cut point of a block (the capture's first piece at its
// first sample) and runs to the first cut point of a later block.
//
// Workers take blocks in order. The worker that takes a block looks for its first cut point and
// says where it is (or that there is none); a worker whose piece reaches a block looks for the
// same cut point itself, with a fresh finder from the block's start as the block's own worker
// does, so neither waits for the other. A worker that reaches a block no one has taken takes it,
// so a capture without cut points is read once, by one worker, in order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include "cores/piece_chunks.h"
#include "cores/slice_reader.h"

namespace i2c::cores {

// The capture's samples in slices, and the slices in blocks.
struct Grid {
  // Blocks of at least 2 slices and at most kMostBlocks blocks (0 slices a block: chosen so),
  // so that the record of the blocks stays small whatever the capture's size. Small blocks keep
  // a piece's output small against the pool of chunks; larger ones would read less twice.
  static constexpr std::int64_t kMostBlocks = 4096;

  Grid(std::uint64_t samples, std::size_t slice_samples, std::int64_t slices_per_block = 0);

  std::uint64_t samples = 0;
  std::size_t slice_samples = 0;
  std::int64_t slices = 0;
  std::int64_t per_block = 0;
  std::int64_t blocks = 0;

  std::uint64_t first(std::int64_t slice) const {
    return static_cast<std::uint64_t>(slice) * slice_samples;
  }
  std::size_t count(std::int64_t slice) const;
};

// How a piece ended.
enum class PieceEnd {
  Cut,         // at the first cut point of a later block
  CaptureEnd,  // at the capture's last sample
  Short,       // where a read stopped (SliceWords::whole false): the run stops there too
  Stopped,     // the run ended before it, or the worker failed (with the error)
};

// A worker's decoding, used on its thread only: one piece under way at a time.
class PieceWalker {
 public:
  virtual ~PieceWalker() = default;
  // A piece starts at sample `first`.
  virtual void begin(std::int64_t piece, std::uint64_t first) = 0;
  // The piece's next samples; false when the run has ended (its output goes nowhere).
  virtual bool decode(const unsigned char* words, std::size_t count) = 0;
  // Piece `piece` ends before sample `end` (0 when stopped); must not throw, and must end the
  // piece even when its begin() threw. The piece's record is written before its chunks are
  // finished (PieceChunks::finish): the writer reads it then.
  virtual void end(std::int64_t piece, std::uint64_t end, PieceEnd how,
                   std::exception_ptr error) noexcept = 0;
};

class CutSchedule {
 public:
  // Throws std::bad_alloc when the record of the blocks cannot be had.
  explicit CutSchedule(const Grid& grid);

  const Grid& grid() const { return grid_; }

  // A worker's loop: takes blocks in order and walks the pieces that start in them, reading the
  // grid's slices with `slices`.
  void work(SliceSource& slices, PieceWalker& walker);

  // The writer: waits until it is known whether a piece starts in `block` (block 0: always).
  bool piece_starts_in(std::int64_t block);
  // The sample a piece starts at, once piece_starts_in gave true.
  std::uint64_t piece_start(std::int64_t block) const;

  // The writer is done: workers stop at their next slice.
  void end();
  bool ending() const { return ending_.load(std::memory_order_relaxed); }

 private:
  static constexpr std::int64_t kCutUnknown = -2;
  static constexpr std::int64_t kNoCut = -1;

  void walk_from(std::int64_t first_block, SliceSource& slices, PieceWalker& walker);
  bool claim(std::int64_t block);
  void publish_cut(std::int64_t block, std::int64_t cut);

  Grid grid_;
  std::vector<std::int64_t> cut_;            // each block's first cut point, kNoCut, or kCutUnknown
  std::atomic<std::int64_t> next_block_{0};  // the first block no worker has taken
  std::atomic<bool> ending_{false};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
};

// The one writer: passes each piece's chunks on in capture order, pass(chunk) for each (false:
// stop there), then finished(piece) once the piece has ended (false: stop there). A chunk that
// pass() throws for goes back to the pool before the exception leaves.
template <class Chunk, class Pass, class Finished>
void write_in_order(CutSchedule& schedule, PieceChunks<Chunk>& pool, Pass&& pass,
                    Finished&& finished) {
  for (std::int64_t n = 0; n < schedule.grid().blocks; ++n) {
    pool.write_from(n);  // the reserved chunks are this piece's now
    if (!schedule.piece_starts_in(n)) continue;
    for (Chunk* chunk = pool.next(n); chunk != nullptr; chunk = pool.next(n, chunk)) {
      bool go_on = false;
      try {
        go_on = pass(*chunk);
      } catch (...) {
        pool.give_back(chunk);
        throw;
      }
      if (!go_on) {
        pool.give_back(chunk);
        return;
      }
    }
    if (!finished(n)) return;
  }
}

// Finds the first cut point at or after sample `from` and before `to`, reading with `read`
// (a function of (first sample, count) giving SliceWords, of at most `slice_samples` samples);
// gives `to` when there is none, or when a read stops first. Decoding from a cut point, with the
// event log's last kind STOP, gives what the whole walk gives from there: this is how a stretch
// near the end of a large capture is reached without decoding what comes before it.
template <class Read>
std::uint64_t find_cut(Read&& read, std::uint64_t from, std::uint64_t to,
                       std::size_t slice_samples);

}  // namespace i2c::cores

#include <algorithm>

#include "decode/cut_points.h"

namespace i2c::cores {

template <class Read>
std::uint64_t find_cut(Read&& read, std::uint64_t from, std::uint64_t to,
                       std::size_t slice_samples) {
  // A fresh finder never takes its first two samples for cut points: start two before.
  const std::uint64_t start = from >= 2 ? from - 2 : 0;
  CutFinder finder;
  for (std::uint64_t at = start; at < to;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(slice_samples, to - at));
    const SliceWords r = read(at, count);
    const std::size_t cut = finder.find(r.words, r.count);
    if (cut < r.count) return at + cut;  // never before `from`: the finder began two before
    if (!r.whole || r.count == 0) return to;
    at += r.count;
  }
  return to;
}

}  // namespace i2c::cores
