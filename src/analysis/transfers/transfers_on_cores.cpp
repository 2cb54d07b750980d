#include "analysis/transfers/transfers_on_cores.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/bus/same_sample_check.h"
#include "analysis/transfers/transfer_lister.h"
#include "analysis/transfers/transfer_records.h"
#include "cores/cut_schedule.h"
#include "cores/piece_chunks.h"
#include "cores/thread_policy.h"
#include "decode/bus_decoder.h"

namespace i2c::analysis {
namespace {

// Thrown inside a worker's decode once the writer has ended the run.
struct RunEnded {};

struct Chunk {
  char* bytes = nullptr;
  std::size_t used = 0;
  Chunk* next = nullptr;
};

std::size_t slice_samples_of(const FixedWidthInput& input, const CorePlan& plan) {
  if (plan.slice_samples != 0) return plan.slice_samples;
  const std::size_t by_bytes = (std::size_t{1} << 20) / input.unitsize;
  return std::max<std::size_t>(1, std::min<std::size_t>(std::size_t{1} << 18, by_bytes));
}

cores::Grid grid_of(const FixedWidthInput& input, const CorePlan& plan) {
  return cores::Grid(input.samples(), slice_samples_of(input, plan), plan.slices_per_block);
}

// A worker's reader of the input at a sample's place, as the grid's slices.
class GridSlices final : public cores::SliceSource {
 public:
  GridSlices(std::unique_ptr<SliceReader> reader, const cores::Grid& grid)
      : reader_(std::move(reader)), grid_(grid) {}
  cores::SliceWords read(std::int64_t index) override {
    return reader_->read(grid_.first(index), grid_.count(index));
  }
  SliceReader& reader() { return *reader_; }

 private:
  std::unique_ptr<SliceReader> reader_;
  const cores::Grid& grid_;
};

class CoreRun {
 public:
  CoreRun(const FixedWidthInput& input, const CoreListing& listing, const CorePlan& plan)
      : input_(input), listing_(listing), plan_(plan), grid_(grid_of(input, plan)) {}

  // Empty when no worker could be started: nothing has been written then.
  std::optional<CheckedRead> run(TransferFormat& format, io::BlockOutput& out, unsigned workers);

 private:
  // Of the piece that starts in each block, once it has finished:
  struct Record {
    bool ends_capture = false;               // the input ended early, after its last sample
    std::uint64_t end = 0;                   // the sample after the piece's last
    std::exception_ptr error;                // to be thrown once its output is written
    std::unique_ptr<TransferFormat> format;  // its counts
    SameSampleFindings same_sample;
  };

  // One piece under way on a worker: decoder, assembler, lister and format of its own.
  struct Piece {
    Piece(CoreRun& run, std::int64_t starts_in, std::uint64_t first)
        : run_(run),
          block(starts_in),
          format(make_transfer_format(run.listing_.kind, run.input_.samplerate)),
          out([this](const char* bytes, std::size_t count) { run_.put(*this, bytes, count); }),
          lister(*format, out, run.listing_.only_address, false, run.listing_.window),
          assembler([this](const Transfer& t) { take(t); }, run.plan_.held_data_bytes),
          from(assembler, first),
          decoder(from, run.listing_.same_sample) {
      // The walk over the whole capture saw a STOP at the sample before a cut point, which a
      // decoder started at the cut point does not: it released the bus there.
      if (first != 0) assembler.log_event(EventKind::Stop, EventText::stop(), first - 1);
    }
    void take(const Transfer& t) {
      if (!run_.listing_.records) return lister.take(t);
      append_transfer_record(t, out.text());
      out.send_if_full();
    }
    CoreRun& run_;
    std::int64_t block;
    std::unique_ptr<TransferFormat> format;
    Chunk* chunk = nullptr;
    io::BlockOutput out;
    TransferLister lister;
    TransferAssembler assembler;
    FromSample from;
    SameSampleDecoder decoder;
  };

  class Walker final : public cores::PieceWalker {
   public:
    explicit Walker(CoreRun& run) : run_(run) {}
    void begin(std::int64_t piece, std::uint64_t first) override {
      piece_.emplace(run_, piece, first);
    }
    bool decode(const unsigned char* words, std::size_t count) override {
      try {
        piece_->decoder.decode(words, count);
      } catch (const RunEnded&) {
        return false;
      }
      return true;
    }
    void end(std::int64_t piece, std::uint64_t end, cores::PieceEnd how,
             std::exception_ptr error) noexcept override {
      if (!piece_) {
        // Its decoder could not be had: the error takes the piece's place in the output.
        run_.record_[static_cast<std::size_t>(piece)].error = error;
        run_.pool_.finish(piece);
        return;
      }
      const bool ends_capture = how == cores::PieceEnd::Short && !error;
      run_.end_piece(*piece_, end, ends_capture || how == cores::PieceEnd::CaptureEnd, ends_capture,
                     error);
      piece_.reset();
    }

   private:
    CoreRun& run_;
    std::optional<Piece> piece_;
  };

  void work(unsigned worker);
  void check_lines(SliceReader& reader);
  void end_piece(Piece& piece, std::uint64_t end, bool last, bool ends_capture,
                 std::exception_ptr error) noexcept;
  void put(Piece& piece, const char* bytes, std::size_t count);
  Chunk* fresh_chunk(std::int64_t piece);
  void hand_over(std::int64_t piece, Chunk* chunk);
  bool prepare(unsigned workers);

  const FixedWidthInput& input_;
  const CoreListing& listing_;
  const CorePlan& plan_;
  cores::Grid grid_;
  std::optional<cores::CutSchedule> schedule_;
  std::atomic<bool> check_taken_{false};

  // Not cleared: a chunk's pages are the system's only once written, so a listing that needs a
  // few of the pool's chunks (sparse traffic, or the pieces of one long transfer) costs only those.
  std::unique_ptr<char[]> memory_;
  std::vector<Chunk> chunks_;
  cores::PieceChunks<Chunk> pool_;  // pieces numbered by the block they start in
  std::vector<Record> record_;      // written before a piece's chunks are finished
  std::vector<std::unique_ptr<GridSlices>> readers_;
  std::vector<std::unique_ptr<Walker>> walkers_;
  LineCheck check_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool checked_ = false;  // guarded by the mutex
};

void CoreRun::put(Piece& piece, const char* bytes, std::size_t count) {
  while (count != 0) {
    if (piece.chunk == nullptr || piece.chunk->used == plan_.chunk_bytes) {
      if (piece.chunk != nullptr) hand_over(piece.block, piece.chunk);
      piece.chunk = fresh_chunk(piece.block);
      if (piece.chunk == nullptr) throw RunEnded{};
    }
    const std::size_t n = std::min(count, plan_.chunk_bytes - piece.chunk->used);
    std::memcpy(piece.chunk->bytes + piece.chunk->used, bytes, n);
    piece.chunk->used += n;
    bytes += n;
    count -= n;
  }
}

Chunk* CoreRun::fresh_chunk(std::int64_t piece) {
  Chunk* chunk = pool_.take(piece);
  if (chunk != nullptr) chunk->used = 0;
  return chunk;
}

void CoreRun::hand_over(std::int64_t piece, Chunk* chunk) {
  pool_.hand_over(piece, chunk, chunk->used != 0);
}

void CoreRun::end_piece(Piece& piece, std::uint64_t end, bool last, bool ends_capture,
                        std::exception_ptr error) noexcept {
  std::exception_ptr failed = error;
  try {
    if (!error && last) piece.assembler.finish(end);
    piece.out.send();
  } catch (const RunEnded&) {
  } catch (...) {
    failed = std::current_exception();  // a temporary file for a long transfer, say
  }
  if (piece.chunk != nullptr) hand_over(piece.block, piece.chunk);
  piece.chunk = nullptr;
  Record& r = record_[static_cast<std::size_t>(piece.block)];
  r.ends_capture = ends_capture;
  r.end = end;
  r.error = failed;
  r.format = std::move(piece.format);
  r.same_sample = piece.decoder.finish();
  pool_.finish(piece.block);
}

void CoreRun::check_lines(SliceReader& reader) {
  // The first samples as read_checked looks at them, read once more by one worker.
  for (std::int64_t g = 0; g < grid_.slices && !schedule_->ending(); ++g) {
    const SliceRead r = reader.read(grid_.first(g), grid_.count(g));
    if (!check_.take(r.words, r.count) || !r.whole) break;
  }
  std::lock_guard lock(mutex_);
  checked_ = true;
  changed_.notify_all();
}

void CoreRun::work(unsigned worker) {
  GridSlices& slices = *readers_[worker];
  if (!check_taken_.exchange(true)) {
    try {
      check_lines(slices.reader());
    } catch (...) {
      // The decode meets the same read and says what it is.
      std::lock_guard lock(mutex_);
      checked_ = true;
      changed_.notify_all();
    }
  }
  schedule_->work(slices, *walkers_[worker]);
}

bool CoreRun::prepare(unsigned workers) {
  // Fewer workers, and a smaller pool, when memory is short; none: the caller reads in order.
  try {
    schedule_.emplace(grid_);
    record_.resize(static_cast<std::size_t>(grid_.blocks));
    for (unsigned i = 0; i < workers; ++i) {
      auto reader =
          plan_.open ? plan_.open(grid_.slice_samples) : open_slices(input_, grid_.slice_samples);
      readers_.push_back(std::make_unique<GridSlices>(std::move(reader), grid_));
      walkers_.push_back(std::make_unique<Walker>(*this));
    }
  } catch (const std::bad_alloc&) {
    if (walkers_.size() < readers_.size()) readers_.pop_back();
  }
  if (readers_.empty()) return false;
  const std::size_t least = pool_.kReserved + 2 * readers_.size();
  std::size_t count = std::max(plan_.pool_bytes / plan_.chunk_bytes, least);
  for (;;) {
    try {
      memory_.reset(new char[count * plan_.chunk_bytes]);
      chunks_.resize(count);
      pool_.prepare(grid_.blocks, readers_.size());
      break;
    } catch (const std::bad_alloc&) {
      if (count == least) return false;
      count = std::max(count / 2, least);
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    chunks_[i].bytes = memory_.get() + i * plan_.chunk_bytes;
    pool_.add(&chunks_[i]);
  }
  return true;
}

std::optional<CheckedRead> CoreRun::run(TransferFormat& format, io::BlockOutput& out,
                                        unsigned workers) {
  if (!prepare(workers)) return std::nullopt;
  cores::Workers threads;
  struct End {
    CoreRun& run;
    cores::Workers& threads;
    ~End() {
      run.schedule_->end();
      run.pool_.end();
      threads.join();
    }
  } end{*this, threads};
  const unsigned started =
      threads.start(static_cast<unsigned>(readers_.size()), [this](unsigned i) { work(i); });
  if (started == 0) return std::nullopt;
  cores::count_parallel_run(started);

  SameSampleFindings same_sample{listing_.same_sample, 0, {}};
  CheckedRead checked;
  checked.read.format = input_.ours ? capture::InputFormat::Capture : capture::InputFormat::Raw;
  checked.read.by_default = input_.noted.by_default;
  checked.read.text = input_.noted.text;
  checked.read.summary.samplerate = input_.samplerate;
  checked.read.summary.lines = input_.lines;
  checked.read.samples = grid_.samples;
  format.begin(out);
  cores::write_in_order(
      *schedule_, pool_,
      [&](const Chunk& chunk) {
        out.write_through({chunk.bytes, chunk.used});
        return true;
      },
      [&](std::int64_t piece) {
        Record& r = record_[static_cast<std::size_t>(piece)];
        if (r.format) format.add_counts(*r.format);
        same_sample.add(r.same_sample);
        if (r.error) std::rethrow_exception(r.error);
        if (listing_.progress) listing_.progress(r.end * input_.unitsize, input_.bytes);
        if (!r.ends_capture) return true;
        checked.read.samples = r.end;
        return false;
      });
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return checked_; });
  }
  if (!input_.ours && checked.read.samples == grid_.samples &&
      input_.bytes % input_.unitsize != 0) {
    throw capture::raw_split_sample(input_.opened->name(), input_.bytes,
                                    input_.bytes % input_.unitsize, input_.unitsize);
  }
  format.end(out);
  checked.warnings = check_.warnings(checked.read);
  if (auto warning = same_sample.warning()) checked.warnings.push_back(std::move(*warning));
  return checked;
}

}  // namespace

unsigned core_workers(const FixedWidthInput& input, const CorePlan& plan) {
  cores::ThreadWish wish;
  wish.asked = plan.threads;
  wish.units = grid_of(input, plan).blocks;
  wish.bytes = input.bytes;
  wish.from_bytes = plan.from_bytes;
  return cores::threads_for(wish);
}

std::optional<CheckedRead> list_on_cores(const FixedWidthInput& input, TransferFormat& format,
                                         const CoreListing& listing, io::BlockOutput& out,
                                         const CorePlan& plan) {
  CoreRun run(input, listing, plan);
  return run.run(format, out, core_workers(input, plan));
}

std::optional<CheckedRead> read_transfers_on_cores(const FixedWidthInput& input,
                                                   const TransferAssembler::Handler& handler,
                                                   const capture::ReadProgress& progress,
                                                   const CorePlan& plan, SameSample same_sample) {
  // The records pass through the writer's output into the reader, a chunk at a time.
  struct NoListing final : TransferFormat {
    void record(const Transfer&, DataSpill*, io::BlockOutput&) override {}
  } none;
  TransferRecordReader records(handler);
  io::BlockOutput out([&](const char* bytes, std::size_t n) { records.take({bytes, n}); });
  CoreListing listing;
  listing.progress = progress;
  listing.records = true;
  listing.same_sample = same_sample;
  return list_on_cores(input, none, listing, out, plan);
}

CheckedRead read_transfers_quickly(const capture::CaptureInput& input, capture::InputFormat format,
                                   const TransferAssembler::Handler& handler,
                                   const TransferReading& reading, CorePlan plan, bool in_order) {
  std::optional<FixedWidthInput> fixed;
  if (!in_order) fixed = fixed_width_input(input, format);
  plan.held_data_bytes = reading.piece_bytes;
  if (fixed && core_workers(*fixed, plan) >= 2) {
    if (reading.began) reading.began(fixed->samplerate, fixed->lines);
    if (auto read =
            read_transfers_on_cores(*fixed, handler, reading.progress, plan, reading.same_sample)) {
      return *read;
    }
    // No thread to be had: in order, on this one, told once.
    TransferReading told = reading;
    told.began = nullptr;
    return read_transfers(input, format, handler, told);
  }
  return read_transfers(input, format, handler, reading);
}

}  // namespace i2c::analysis
