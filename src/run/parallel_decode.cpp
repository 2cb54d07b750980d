#include "run/parallel_decode.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "cores/thread_policy.h"
#include "decode/bus_decoder.h"

namespace i2c {
namespace {

std::atomic<std::uint64_t> placed_consoles{0};
std::atomic<std::uint64_t> placed_controls{0};

}  // namespace

PlacedRuns placed_runs() {
  return {placed_consoles.load(), placed_controls.load()};
}

// One worker's pieces: a decoder and an event sink of their own for each.
class ParallelDecode::Walker final : public cores::PieceWalker, public ChunkSource {
 public:
  Walker(ParallelDecode& run, const LineRoom& room) : run_(run), room_(room) {}

  // The decoder and its sink, made once in the calling thread: a worker's pieces take no memory
  // of their own, so its threads never wait for the process's memory map.
  void prepare() { piece_.emplace(*this, run_.plan_.rom_synthesis, run_.control_lines_); }
  const LineRoom& room() const { return room_; }
  void begin(std::int64_t piece, std::uint64_t) override {
    piece_->output.begin(piece, piece != 0);
    piece_->decoder.go_on_from(BusDecoder::Place{});
    in_piece_ = true;
  }
  OutputChunk* next_chunk(std::int64_t piece, OutputChunk* filled) override {
    return run_.next_chunk(piece, filled, room_);
  }
  void last_chunk(std::int64_t piece, OutputChunk* filled) override {
    run_.last_chunk(piece, filled);
  }
  bool decode(const unsigned char* words, std::size_t count) override {
    piece_->decoder.decode(words, count);
    return !piece_->output.run_ended();
  }
  void end(std::int64_t piece, std::uint64_t end, cores::PieceEnd how,
           std::exception_ptr error) noexcept override {
    const bool began = std::exchange(in_piece_, false);
    if (began) piece_->output.finish();
    // A piece that ends at a cut point ends where the piece of that cut point's block begins.
    const cores::Grid& grid = run_.grid_;
    const auto block_samples = static_cast<std::uint64_t>(grid.per_block) * grid.slice_samples;
    const std::int64_t next =
        how == cores::PieceEnd::Cut ? static_cast<std::int64_t>(end / block_samples) : -1;
    // Any piece that ends short stops the output there: a sequential run would stop there too.
    // So does one that failed (no memory for its decoder): the run says it could not read all.
    const bool stops = how == cores::PieceEnd::Short || how == cores::PieceEnd::Stopped ||
                       error != nullptr || !began;
    run_.end_piece(piece, next, stops, room_);
  }

 private:
  struct Piece {
    Piece(ChunkSource& source, bool rom_synthesis, const EventLine* control)
        : output(source, 0, rom_synthesis, false, control), decoder(output, &output) {}
    PieceOutput output;
    BusDecoder decoder;
  };
  ParallelDecode& run_;
  LineRoom room_;
  std::optional<Piece> piece_;
  bool in_piece_ = false;
};

void ParallelDecode::Free::operator()(void* p) const {
  std::free(p);
}

namespace {

cores::Grid grid_of(const ParallelDecode::Plan& plan) {
  const std::size_t slice = cores::even_slice_bytes(plan.slice_bytes);
  const std::uint64_t length = plan.length <= 0 ? 0 : static_cast<std::uint64_t>(plan.length);
  // A final odd byte holds no sample: the grid ends before it.
  const std::uint64_t samples = length / 2;
  return cores::Grid(samples, slice / 2, plan.slices_per_block);
}

}  // namespace

ParallelDecode::ParallelDecode(const Plan& plan) : plan_(plan), grid_(grid_of(plan)) {}

ParallelDecode::~ParallelDecode() = default;

bool ParallelDecode::prepare(std::vector<std::unique_ptr<cores::SliceSource>> readers,
                             std::size_t reader_bytes) noexcept {
  if (readers.empty() || grid_.blocks == 0) return false;
  try {
    const std::size_t each = OutputChunk::bytes_needed(plan_.chunk_events, plan_.rom_synthesis);
    std::size_t memory = plan_.chunk_memory;
    const std::size_t line_bytes = std::max<std::size_t>(plan_.line_bytes, EventLine::kSlot);
    const std::size_t lines = readers.size() * 2 * line_bytes;
    line_memory_.reset(static_cast<char*>(std::malloc(lines)));
    if (!line_memory_) return false;
    const std::size_t held = reader_bytes != 0 ? reader_bytes : plan_.slice_bytes;
    const std::size_t buffers = readers.size() * held + lines;
    if (memory == kMostChunkMemory && buffers < kMemoryBudget) {
      memory = std::min(memory, kMemoryBudget - buffers);
    }
    const std::size_t least = Pool::kReserved + 2 * readers.size();
    std::size_t count = std::max(memory / each, least);
    // Under a memory limit, a smaller pool: the workers wait for their places more often.
    for (;;) {
      chunk_memory_.reset(static_cast<unsigned char*>(std::malloc(count * each)));
      if (chunk_memory_ || count == least) break;
      count = std::max(count / 2, least);
    }
    if (!chunk_memory_) return false;
    schedule_.emplace(grid_);
    chunks_.resize(count);
    pool_.prepare(grid_.blocks, readers.size());
    for (std::size_t i = 0; i < count; ++i) {
      chunks_[i].place(chunk_memory_.get() + i * each, plan_.chunk_events, plan_.rom_synthesis);
      pool_.add(&chunks_[i]);
    }
    for (std::size_t i = 0; i < readers.size(); ++i) {
      char* const room = line_memory_.get() + i * 2 * line_bytes;
      walkers_.push_back(
          std::make_unique<Walker>(*this, LineRoom{room, room + line_bytes, line_bytes}));
    }
    readers_ = std::move(readers);
    return true;
  } catch (...) {
    return false;  // the records of the chunks or blocks could not be had
  }
}

std::optional<DecodeOutcome> ParallelDecode::run(const DecodeOutputs& outputs) {
  outputs_ = &outputs;
  const bool console_placed = outputs.console_at != nullptr && outputs.console_at->attached();
  const bool control_placed = outputs.control_at != nullptr && outputs.control_at->attached();
  // With every output placed, a piece's place is passed on as soon as it is known, before its
  // bytes are written. Otherwise only once they are, so that the ordered outputs stay in order.
  const bool all_placed = console_placed && control_placed && !plan_.rom_synthesis;
  // Written at places, the control file's bytes pass no text stream that would add the CR.
  control_lines_ = control_placed ? stored_control_lines() : control_lines();
  Place start;
  if (console_placed) start.console = outputs.console_at->start();
  if (control_placed) start.control = outputs.control_at->start();
  pool_.start(all_placed ? Pool::Placing::WhenKnown : Pool::Placing::AfterWriting, start,
              [this] { schedule_->end(); });
  for (auto& walker : walkers_) walker->prepare();

  cores::Workers workers;
  const unsigned started =
      workers.start(static_cast<unsigned>(readers_.size()), [this](unsigned i) {
        pool_.work([this, i] { schedule_->work(*readers_[i], *walkers_[i]); },
                   writer(walkers_[i]->room()));
      });
  if (started == 0) return std::nullopt;
  cores::count_parallel_run(started);
  if (console_placed) placed_consoles.fetch_add(1);
  if (control_placed) placed_controls.fetch_add(1);
  workers.join();

  // Every piece ended, and each wrote itself or was written: a run that did not get to the
  // capture's end has said why, unless a piece went missing, which would be a fault here.
  const Pool::Outcome went = pool_.outcome();
  if (console_placed) outputs.console_at->finish(went.end.console);
  if (control_placed) outputs.control_at->finish(went.end.control);
  DecodeOutcome outcome;
  outcome.read_all = went.ended && !went.stopped;
  outcome.image_write_failed = went.failed;
  return outcome;
}

namespace {

// Lines made of chunks into a worker's room and written at their places, in large writes.
class PlacedLines {
 public:
  PlacedLines(io::PlacedFile* file, char* room, std::size_t bytes, std::uint64_t at)
      : file_(file), room_(room), bytes_(bytes), at_(at) {}
  void add(const EventLine* table, const std::uint16_t* ids, std::size_t count) {
    while (count != 0) {
      std::size_t taken = 0;
      used_ += fill_lines(room_ + used_, bytes_ - used_, table, ids, count, taken);
      ids += taken;
      count -= taken;
      if (count != 0) write();
    }
  }
  // Writes what is made; gives the place after it.
  std::uint64_t write() {
    file_->write(at_, {room_, used_});
    at_ += used_;
    used_ = 0;
    return at_;
  }

 private:
  io::PlacedFile* file_;
  char* room_;
  std::size_t bytes_;
  std::uint64_t at_;
  std::size_t used_ = 0;
};

}  // namespace

bool ParallelDecode::write(OutputChunk* first, Place& at, const LineRoom& room) {
  const DecodeOutputs& o = *outputs_;
  const bool console_placed = o.console_at != nullptr && o.console_at->attached();
  const bool control_placed = o.control_at != nullptr && o.control_at->attached();
  PlacedLines console(o.console_at, room.console, room.bytes, at.console);
  PlacedLines control(o.control_at, room.control, room.bytes, at.control);
  bool delivered = true;
  for (const OutputChunk* c = first; c != nullptr && delivered; c = c->next) {
    const ChunkEnd end = write_image_bytes(*c, o.image_file);
    if (console_placed) {
      console.add(console_lines(), c->events, end.events);
    } else {
      write_lines(o.console, console_lines(), c->events, end.events);
    }
    if (control_placed) {
      control.add(control_lines_, c->events, end.events);
    } else {
      write_lines(o.control_file, control_lines_, c->events, end.events);
    }
    if (end.delivered) {
      // Where the ordered outputs' bytes stand, for the places of those written at places.
      if (!console_placed) at.console += c->console_bytes;
      if (!control_placed) at.control += c->control_bytes;
    }
    delivered = end.delivered;
  }
  if (console_placed) at.console = console.write();
  if (control_placed) at.control = control.write();
  return delivered;
}

OutputChunk* ParallelDecode::next_chunk(std::int64_t piece, OutputChunk* filled,
                                        const LineRoom& room) {
  OutputChunk* chunk = pool_.take(piece, filled, writer(room));
  if (chunk != nullptr) chunk->clear();
  return chunk;
}

void ParallelDecode::last_chunk(std::int64_t piece, OutputChunk* filled) {
  if (filled == nullptr) return;
  pool_.hand_over(piece, filled, filled->event_count != 0 || filled->image_used != 0);
}

void ParallelDecode::end_piece(std::int64_t piece, std::int64_t next, bool stops,
                               const LineRoom& room) {
  pool_.finish(piece, next, stops, writer(room));
}

}  // namespace i2c
