#include "run/parallel_decode.h"

#include <algorithm>
#include <cstdlib>

#include "cores/thread_policy.h"
#include "decode/bus_decoder.h"

namespace i2c {

// One worker's pieces: a decoder and an event sink of their own for each.
class ParallelDecode::Walker final : public cores::PieceWalker {
 public:
  Walker(ParallelDecode& run) : run_(run) {}

  void begin(std::int64_t piece, std::uint64_t) override {
    piece_.emplace(run_, piece, run_.plan_.rom_synthesis);
  }
  bool decode(const unsigned char* words, std::size_t count) override {
    piece_->decoder.decode(words, count);
    return !piece_->output.run_ended();
  }
  void end(std::int64_t piece, std::uint64_t, cores::PieceEnd how,
           std::exception_ptr error) noexcept override {
    if (piece_) piece_->output.finish();
    // Any piece that ends short stops the output there: a sequential run would stop there too.
    // So does one that failed (no memory for its decoder): the run says it could not read all.
    run_.read_failed_[static_cast<std::size_t>(piece)] =
        how == cores::PieceEnd::Short || error != nullptr || !piece_;
    run_.pool_.finish(piece);
    piece_.reset();
  }

 private:
  struct Piece {
    Piece(ChunkSource& source, std::int64_t block, bool rom_synthesis)
        : number(block),
          output(source, block, rom_synthesis, block != 0),
          decoder(output, &output) {}
    std::int64_t number;
    PieceOutput output;
    BusDecoder decoder;
  };
  ParallelDecode& run_;
  std::optional<Piece> piece_;
};

void ParallelDecode::Free::operator()(unsigned char* p) const {
  std::free(p);
}

namespace {

cores::Grid grid_of(const ParallelDecode::Plan& plan) {
  const std::size_t slice = std::max<std::size_t>(plan.slice_bytes & ~std::size_t{1}, 2);
  const std::uint64_t length = plan.length <= 0 ? 0 : static_cast<std::uint64_t>(plan.length);
  // A final odd byte holds no sample: the grid ends before it.
  const std::uint64_t samples = length / 2;
  return cores::Grid(samples, slice / 2, plan.slices_per_block);
}

}  // namespace

ParallelDecode::ParallelDecode(const Plan& plan) : plan_(plan), grid_(grid_of(plan)) {}

ParallelDecode::~ParallelDecode() = default;

bool ParallelDecode::prepare(std::vector<std::unique_ptr<cores::SliceSource>> readers) noexcept {
  if (readers.empty() || grid_.blocks == 0) return false;
  try {
    const std::size_t each = OutputChunk::bytes_needed(plan_.chunk_text_bytes, plan_.rom_synthesis);
    std::size_t memory = plan_.chunk_memory;
    const std::size_t buffers = readers.size() * plan_.slice_bytes;
    if (memory == kMostChunkMemory && buffers < kMemoryBudget) {
      memory = std::min(memory, kMemoryBudget - buffers);
    }
    const std::size_t least = pool_.kReserved + 2 * readers.size();
    std::size_t count = std::max(memory / each, least);
    // Under a memory limit, a smaller pool: the workers wait for the writer more often.
    for (;;) {
      chunk_memory_.reset(static_cast<unsigned char*>(std::malloc(count * each)));
      if (chunk_memory_ || count == least) break;
      count = std::max(count / 2, least);
    }
    if (!chunk_memory_) return false;
    schedule_.emplace(grid_);
    chunks_.resize(count);
    read_failed_.assign(static_cast<std::size_t>(grid_.blocks), 0);
    pool_.prepare(grid_.blocks, readers.size());
    for (std::size_t i = 0; i < count; ++i) {
      chunks_[i].place(chunk_memory_.get() + i * each, plan_.chunk_text_bytes, plan_.rom_synthesis);
      pool_.add(&chunks_[i]);
    }
    for (std::size_t i = 0; i < readers.size(); ++i)
      walkers_.push_back(std::make_unique<Walker>(*this));
    readers_ = std::move(readers);
    return true;
  } catch (...) {
    return false;  // the records of the chunks or blocks could not be had
  }
}

std::optional<DecodeOutcome> ParallelDecode::run(io::StreamWriter& console,
                                                 io::StreamWriter& control_file,
                                                 std::FILE* image_file) {
  cores::Workers workers;
  const unsigned started =
      workers.start(static_cast<unsigned>(readers_.size()),
                    [this](unsigned i) { schedule_->work(*readers_[i], *walkers_[i]); });
  if (started == 0) return std::nullopt;
  cores::count_parallel_run(started);
  DecodeOutcome outcome;
  cores::write_in_order(
      *schedule_, pool_,
      [&](const OutputChunk& chunk) {
        if (pass_on_chunk(chunk, console, control_file, image_file)) return true;
        outcome.image_write_failed = true;
        return false;
      },
      [&](std::int64_t piece) {
        if (!read_failed_[static_cast<std::size_t>(piece)]) return true;
        outcome.read_all = false;
        return false;
      });
  schedule_->end();
  pool_.end();
  workers.join();
  return outcome;
}

OutputChunk* ParallelDecode::fresh_chunk(std::int64_t piece) {
  OutputChunk* chunk = pool_.take(piece);
  if (chunk != nullptr) chunk->clear();
  return chunk;
}

void ParallelDecode::hand_over(std::int64_t piece, OutputChunk* chunk) {
  pool_.hand_over(piece, chunk, chunk->console_used != 0 || chunk->image_used != 0);
}

}  // namespace i2c
