#include "run/parallel_decode.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "decode/bus_decoder.h"
#include "decode/cut_points.h"

namespace i2c {

struct ParallelDecode::Piece {
  // A piece is numbered by the block it starts in.
  Piece(ChunkSource& source, std::int64_t block, bool rom_synthesis)
      : number(block), output(source, block, rom_synthesis, block != 0), decoder(output, &output) {}
  std::int64_t number;
  PieceOutput output;
  BusDecoder decoder;
};

void ParallelDecode::Free::operator()(unsigned char* p) const {
  std::free(p);
}

std::int64_t ParallelDecode::pieces_per_block(std::int64_t pieces) {
  constexpr std::int64_t kMostBlocks = 4096;
  return std::max<std::int64_t>(2, (pieces + kMostBlocks - 1) / kMostBlocks);
}

ParallelDecode::ParallelDecode(const Plan& plan) : plan_(plan) {
  const auto piece = static_cast<std::int64_t>(plan_.piece_bytes);
  pieces_ = plan_.length <= 0 || piece <= 0 ? 0 : (plan_.length - 1) / piece + 1;
  if (plan_.pieces_per_block <= 0) plan_.pieces_per_block = pieces_per_block(pieces_);
  blocks_ = (pieces_ + plan_.pieces_per_block - 1) / plan_.pieces_per_block;
}

ParallelDecode::~ParallelDecode() = default;

bool ParallelDecode::prepare(std::vector<std::unique_ptr<PieceReader>> readers) noexcept {
  if (readers.empty() || blocks_ == 0) return false;
  try {
    const std::size_t each = OutputChunk::bytes_needed(plan_.chunk_text_bytes, plan_.rom_synthesis);
    std::size_t memory = plan_.chunk_memory;
    const std::size_t buffers = readers.size() * plan_.piece_bytes;
    if (memory == kMostChunkMemory && buffers < kMemoryBudget) {
      memory = std::min(memory, kMemoryBudget - buffers);
    }
    const std::size_t count = std::max(memory / each, pool_.kReserved + 2 * readers.size());
    chunk_memory_.reset(static_cast<unsigned char*>(std::malloc(count * each)));
    if (!chunk_memory_) return false;
    chunks_.resize(count);
    block_.resize(static_cast<std::size_t>(blocks_));
    pool_.prepare(blocks_, readers.size());
    for (std::size_t i = 0; i < count; ++i) {
      chunks_[i].place(chunk_memory_.get() + i * each, plan_.chunk_text_bytes, plan_.rom_synthesis);
      pool_.add(&chunks_[i]);
    }
    readers_ = std::move(readers);
    return true;
  } catch (...) {
    return false;  // the records of the chunks or blocks could not be had
  }
}

std::optional<DecodeOutcome> ParallelDecode::run(io::StreamWriter& console,
                                                 io::StreamWriter& control_file,
                                                 std::FILE* image_file) {
  std::vector<std::thread> workers;
  try {
    workers.reserve(readers_.size());
    for (auto& reader : readers_) workers.emplace_back([this, &reader] { work(*reader); });
  } catch (...) {
    // Fewer threads than asked for: those started do the work.
  }
  if (workers.empty()) return std::nullopt;
  const DecodeOutcome outcome = write(console, control_file, image_file);
  for (auto& w : workers) w.join();
  return outcome;
}

void ParallelDecode::work(PieceReader& reader) {
  for (;;) {
    const std::int64_t block = next_block_.fetch_add(1);
    if (block >= blocks_ || ending_.load()) return;
    walk_from(block, reader);
  }
}

bool ParallelDecode::claim(std::int64_t block) {
  std::int64_t expected = block;
  return next_block_.compare_exchange_strong(expected, block + 1);
}

std::int64_t ParallelDecode::wait_for_cut(std::int64_t block) {
  std::unique_lock lock(mutex_);
  Block& b = block_[static_cast<std::size_t>(block)];
  // The worker that took the block only reads it until it finds the cut point: no long wait.
  changed_.wait(lock, [&] { return b.cut != kCutUnknown || ended_; });
  return ended_ ? kRunEnded : b.cut;
}

void ParallelDecode::publish_cut(std::int64_t block, std::int64_t cut) {
  std::lock_guard lock(mutex_);
  block_[static_cast<std::size_t>(block)].cut = cut;
  changed_.notify_all();
}

bool ParallelDecode::decode(Piece& piece, const unsigned char* words, std::size_t from,
                            std::size_t to) {
  piece.decoder.decode(words + 2 * from, to - from);
  return !piece.output.run_ended();
}

void ParallelDecode::end_piece(Piece& piece, bool read_failed) {
  piece.output.finish();
  {
    std::lock_guard lock(mutex_);
    block_[static_cast<std::size_t>(piece.number)].read_failed = read_failed;
  }
  pool_.finish(piece.number);
}

void ParallelDecode::walk_from(std::int64_t first_block, PieceReader& reader) {
  const std::int64_t per_block = plan_.pieces_per_block;
  std::optional<Piece> piece;
  CutFinder finder;
  std::int64_t looking_in = -1;  // the block whose first cut point this worker looks for
  std::int64_t ends_at = -1;     // the sample the piece under way ends at, once known
  if (first_block == 0) {
    piece.emplace(*this, 0, plan_.rom_synthesis);
  } else {
    looking_in = first_block;
  }
  for (std::int64_t g = first_block * per_block; g < pieces_; ++g) {
    const std::int64_t block = g / per_block;
    const bool block_ends = (g + 1) % per_block == 0 || g + 1 == pieces_;
    if (g % per_block == 0 && block != first_block) {
      // A piece under way reaches the next block, and ends at its first cut point if it has one.
      if (claim(block)) {
        looking_in = block;
        finder = CutFinder();
      } else {
        const std::int64_t cut = wait_for_cut(block);
        if (cut == kRunEnded) break;
        ends_at = cut;
      }
    }
    if (!reader.read(g)) {
      // The output holds what came before this piece of the grid: a sequential run would stop
      // here too. A block left unsearched is decoded by the piece that comes before it.
      if (looking_in >= 0) publish_cut(looking_in, kNoCut);
      if (piece) end_piece(*piece, true);
      return;
    }
    const unsigned char* words = reader.bytes();
    const std::size_t count = reader.size() / 2;
    const std::int64_t first_sample = g * static_cast<std::int64_t>(plan_.piece_bytes / 2);
    std::size_t from = 0;
    if (looking_in >= 0) {
      const std::size_t cut = finder.find(words, count);
      if (cut < count) {
        publish_cut(looking_in, first_sample + static_cast<std::int64_t>(cut));
        if (piece) {
          decode(*piece, words, 0, cut);
          end_piece(*piece, false);
        }
        piece.emplace(*this, looking_in, plan_.rom_synthesis);
        looking_in = -1;
        from = cut;
      } else if (block_ends) {
        publish_cut(looking_in, kNoCut);
        looking_in = -1;
        if (!piece) return;
      } else if (!piece) {
        continue;
      }
    } else if (ends_at >= 0 && ends_at < first_sample + static_cast<std::int64_t>(count)) {
      decode(*piece, words, 0, static_cast<std::size_t>(ends_at - first_sample));
      end_piece(*piece, false);
      return;
    }
    if (!decode(*piece, words, from, count)) break;
  }
  if (looking_in >= 0) publish_cut(looking_in, kNoCut);
  if (piece) end_piece(*piece, false);
}

OutputChunk* ParallelDecode::fresh_chunk(std::int64_t piece) {
  OutputChunk* chunk = pool_.take(piece);
  if (chunk != nullptr) chunk->clear();
  return chunk;
}

void ParallelDecode::hand_over(std::int64_t piece, OutputChunk* chunk) {
  pool_.hand_over(piece, chunk, chunk->console_used != 0 || chunk->image_used != 0);
}

DecodeOutcome ParallelDecode::write(io::StreamWriter& console, io::StreamWriter& control_file,
                                    std::FILE* image_file) {
  DecodeOutcome outcome;
  bool done = false;
  for (std::int64_t n = 0; n < blocks_ && !done; ++n) {
    const Block& b = block_[static_cast<std::size_t>(n)];
    pool_.write_from(n);  // the reserved chunks are this piece's now
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return n == 0 || b.cut != kCutUnknown; });
      if (n != 0 && b.cut == kNoCut) continue;  // no piece starts here
    }
    for (OutputChunk* chunk = pool_.next(n); chunk != nullptr; chunk = pool_.next(n, chunk)) {
      if (!pass_on_chunk(*chunk, console, control_file, image_file)) {
        pool_.give_back(chunk);
        outcome.image_write_failed = true;
        done = true;
        break;
      }
    }
    if (done) break;
    std::lock_guard lock(mutex_);
    if (b.read_failed) {
      outcome.read_all = false;
      done = true;
    }
  }
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  ending_.store(true);
  changed_.notify_all();
  pool_.end();
  return outcome;
}

}  // namespace i2c
