#include "cores/cut_schedule.h"

#include <algorithm>

#include "decode/cut_points.h"

namespace i2c::cores {

Grid::Grid(std::uint64_t samples_in, std::size_t slice_samples_in, std::int64_t slices_per_block)
    : samples(samples_in), slice_samples(std::max<std::size_t>(1, slice_samples_in)) {
  slices = samples == 0 ? 0 : static_cast<std::int64_t>((samples - 1) / slice_samples + 1);
  per_block = slices_per_block > 0
                  ? slices_per_block
                  : std::max<std::int64_t>(2, (slices + kMostBlocks - 1) / kMostBlocks);
  blocks = (slices + per_block - 1) / per_block;
}

std::size_t Grid::count(std::int64_t slice) const {
  const std::uint64_t at = first(slice);
  return at >= samples
             ? 0
             : static_cast<std::size_t>(std::min<std::uint64_t>(slice_samples, samples - at));
}

CutSchedule::CutSchedule(const Grid& grid)
    : grid_(grid), cut_(static_cast<std::size_t>(grid.blocks), kCutUnknown) {}

bool CutSchedule::claim(std::int64_t block) {
  std::int64_t expected = block;
  return next_block_.compare_exchange_strong(expected, block + 1);
}

void CutSchedule::publish_cut(std::int64_t block, std::int64_t cut) {
  {
    std::lock_guard lock(mutex_);
    cut_[static_cast<std::size_t>(block)] = cut;
  }
  changed_.notify_all();
}

bool CutSchedule::piece_starts_in(std::int64_t block) {
  if (block == 0) return true;
  std::unique_lock lock(mutex_);
  const std::int64_t& cut = cut_[static_cast<std::size_t>(block)];
  // The worker that took the block only reads it until it finds the cut point: no long wait.
  changed_.wait(lock, [&] { return cut != kCutUnknown; });
  return cut != kNoCut;
}

std::uint64_t CutSchedule::piece_start(std::int64_t block) const {
  if (block == 0) return 0;
  std::lock_guard lock(mutex_);
  return static_cast<std::uint64_t>(cut_[static_cast<std::size_t>(block)]);
}

void CutSchedule::end() {
  ending_.store(true);
}

void CutSchedule::work(SliceSource& slices, PieceWalker& walker) {
  for (;;) {
    const std::int64_t block = next_block_.fetch_add(1);
    if (block >= grid_.blocks) return;
    if (ending()) {
      publish_cut(block, kNoCut);  // nobody waits for it, but every taken block is told
      return;
    }
    walk_from(block, slices, walker);
  }
}

void CutSchedule::walk_from(std::int64_t first_block, SliceSource& slices, PieceWalker& walker) {
  const std::int64_t per_block = grid_.per_block;
  bool in_piece = false;
  CutFinder finder;
  std::int64_t looking_in = first_block;  // the block whose first cut point is looked for
  bool owner = true;                      // of that block: it says where its piece starts
  const auto stop_looking = [&] {
    if (looking_in >= 0 && owner) publish_cut(looking_in, kNoCut);
    looking_in = -1;
  };
  std::int64_t piece = -1;  // the piece under way, once begun (or begun and failed)
  bool stopped = false;     // the run ended, or the walker's decode said so
  try {
    if (first_block == 0) {
      looking_in = -1;
      in_piece = true;
      piece = 0;
      walker.begin(0, 0);
    }
    for (std::int64_t g = first_block * per_block; g < grid_.slices; ++g) {
      if (ending()) {
        stopped = true;
        break;
      }
      const std::int64_t block = g / per_block;
      const bool block_ends = (g + 1) % per_block == 0 || g + 1 == grid_.slices;
      if (g % per_block == 0 && block != first_block) {
        // The piece under way reaches a block and ends at its first cut point, if it has one.
        owner = claim(block);
        looking_in = block;
        finder = CutFinder();
      }
      const std::uint64_t first = grid_.first(g);
      const SliceWords r = slices.read(g);
      std::size_t from = 0;
      if (looking_in >= 0) {
        const std::size_t cut = finder.find(r.words, r.count);
        if (cut < r.count) {
          if (in_piece) {
            in_piece = false;
            if (!walker.decode(r.words, cut)) {
              walker.end(piece, 0, PieceEnd::Stopped, nullptr);
              stop_looking();
              return;
            }
            walker.end(piece, first + cut, PieceEnd::Cut, nullptr);
          }
          if (!owner) return;  // the block's worker goes on from its cut point
          publish_cut(looking_in, static_cast<std::int64_t>(first + cut));
          looking_in = -1;
          in_piece = true;  // first: a begin that throws still ends the piece the writer awaits
          piece = block;
          walker.begin(block, first + cut);
          from = cut;
        } else if (block_ends || !r.whole) {
          // None in this block: the piece before it runs on through it.
          stop_looking();
          if (!in_piece) return;
        } else if (!in_piece) {
          continue;
        }
      }
      if (!walker.decode(r.words + 2 * from, r.count - from)) {
        stopped = true;
        break;
      }
      if (!r.whole) {
        in_piece = false;
        walker.end(piece, first + r.count, PieceEnd::Short, r.error);
        return;
      }
    }
    stop_looking();
    if (in_piece) {
      in_piece = false;
      if (stopped) {
        walker.end(piece, 0, PieceEnd::Stopped, nullptr);
      } else {
        walker.end(piece, grid_.samples, PieceEnd::CaptureEnd, nullptr);
      }
    }
  } catch (...) {
    // The worker failed (a read, memory): a block it was to search holds no piece it knows of,
    // and its piece ends with the error in its place.
    stop_looking();
    if (in_piece) {
      walker.end(piece, 0, PieceEnd::Stopped, ending() ? nullptr : std::current_exception());
    }
  }
}

}  // namespace i2c::cores
