#include "analysis/transfers/transfers_on_cores.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/transfers/transfer_lister.h"
#include "analysis/transfers/transfer_records.h"
#include "decode/bus_decoder.h"
#include "decode/cut_points.h"
#include "io/ordered_chunks.h"

namespace i2c::analysis {
namespace {

// Thrown inside a worker's decode once the writer has ended the run.
struct RunEnded {};

// The events of a piece with the indices of the whole capture.
class FromSample final : public EventSink {
 public:
  FromSample(EventSink& out, std::uint64_t first) : out_(out), first_(first) {}
  void log_event(EventKind kind, EventText text, std::uint64_t sample) override {
    out_.log_event(kind, text, first_ + sample);
  }

 private:
  EventSink& out_;
  std::uint64_t first_;
};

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

class CoreRun {
 public:
  CoreRun(const FixedWidthInput& input, const CoreListing& listing, const CorePlan& plan)
      : input_(input), listing_(listing), plan_(plan) {
    slice_ = slice_samples_of(input, plan);
    samples_ = input.samples();
    slices_ = samples_ == 0 ? 0 : static_cast<std::int64_t>((samples_ - 1) / slice_ + 1);
    per_block_ = plan.slices_per_block > 0 ? plan.slices_per_block
                                           : std::max<std::int64_t>(2, (slices_ + 4095) / 4096);
    blocks_ = (slices_ + per_block_ - 1) / per_block_;
  }

  std::int64_t blocks() const { return blocks_; }

  CheckedRead run(TransferFormat& format, io::BlockOutput& out, unsigned workers);

 private:
  static constexpr std::int64_t kCutUnknown = -2;
  static constexpr std::int64_t kNoCut = -1;

  struct Block {
    std::int64_t cut = kCutUnknown;  // the sample of its first cut point, or kNoCut
    // Of the piece that starts in the block, once it has finished:
    bool ends_capture = false;               // the input ended early, after its last sample
    std::uint64_t end = 0;                   // the sample after the piece's last
    std::exception_ptr error;                // to be thrown once its output is written
    std::unique_ptr<TransferFormat> format;  // its counts
  };

  // One piece under way on a worker: decoder, assembler, lister and format of its own.
  struct Piece {
    Piece(CoreRun& run, std::int64_t starts_in, std::uint64_t first)
        : run_(run),
          block(starts_in),
          format(make_transfer_format(run.listing_.kind, run.input_.samplerate)),
          out([this](const char* bytes, std::size_t count) { run_.put(*this, bytes, count); }),
          lister(*format, out, run.listing_.only_address),
          assembler([this](const Transfer& t) { take(t); }, run.plan_.held_data_bytes),
          from(assembler, first),
          decoder(from) {}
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
    BusDecoder decoder;
  };

  void work(SliceReader& reader);
  void walk_from(std::int64_t first_block, SliceReader& reader);
  void check_lines(SliceReader& reader);
  bool claim(std::int64_t block);
  void publish_cut(std::int64_t block, std::int64_t cut);
  void end_piece(std::optional<Piece>& piece, std::uint64_t end, bool ends_capture,
                 std::exception_ptr error);
  void put(Piece& piece, const char* bytes, std::size_t count);
  Chunk* fresh_chunk(std::int64_t piece);
  void hand_over(std::int64_t piece, Chunk* chunk);
  void end_run();
  std::size_t slice_count(std::int64_t g) const {
    const std::uint64_t first = static_cast<std::uint64_t>(g) * slice_;
    return static_cast<std::size_t>(std::min<std::uint64_t>(slice_, samples_ - first));
  }

  const FixedWidthInput& input_;
  const CoreListing& listing_;
  const CorePlan& plan_;
  std::size_t slice_ = 0;
  std::uint64_t samples_ = 0;
  std::int64_t slices_ = 0;
  std::int64_t per_block_ = 0;
  std::int64_t blocks_ = 0;
  std::atomic<std::int64_t> next_block_{0};
  std::atomic<bool> check_taken_{false};
  std::atomic<bool> ending_{false};

  std::vector<char> memory_;
  std::vector<Chunk> chunks_;
  io::OrderedChunks<Chunk> pool_;  // pieces numbered by the block they start in
  std::vector<Block> block_;
  LineCheck check_;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by the mutex: the blocks' records, and
  bool ended_ = false;
  bool checked_ = false;
  std::exception_ptr worker_error_;  // a worker that could not start (its reader)
};

bool CoreRun::claim(std::int64_t block) {
  std::int64_t expected = block;
  return next_block_.compare_exchange_strong(expected, block + 1);
}

void CoreRun::publish_cut(std::int64_t block, std::int64_t cut) {
  std::lock_guard lock(mutex_);
  block_[static_cast<std::size_t>(block)].cut = cut;
  changed_.notify_all();
}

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

void CoreRun::end_piece(std::optional<Piece>& piece, std::uint64_t end, bool ends_capture,
                        std::exception_ptr error) {
  std::exception_ptr failed = error;
  try {
    if (!error && (ends_capture || end == samples_)) piece->assembler.finish(end);
    piece->out.send();
  } catch (const RunEnded&) {
  } catch (...) {
    failed = std::current_exception();  // a temporary file for a long transfer, say
  }
  if (piece->chunk != nullptr) hand_over(piece->block, piece->chunk);
  piece->chunk = nullptr;
  {
    std::lock_guard lock(mutex_);
    Block& b = block_[static_cast<std::size_t>(piece->block)];
    b.ends_capture = ends_capture;
    b.end = end;
    b.error = failed;
    b.format = std::move(piece->format);
  }
  pool_.finish(piece->block);
  piece.reset();
}

void CoreRun::check_lines(SliceReader& reader) {
  // The first samples as read_checked looks at them, read once more by one worker.
  for (std::int64_t g = 0; g < slices_ && !ending_.load(); ++g) {
    const SliceRead r = reader.read(static_cast<std::uint64_t>(g) * slice_, slice_count(g));
    if (!check_.take(r.words, r.count) || !r.whole) break;
  }
  std::lock_guard lock(mutex_);
  checked_ = true;
  changed_.notify_all();
}

void CoreRun::work(SliceReader& reader) {
  if (!check_taken_.exchange(true)) check_lines(reader);
  for (;;) {
    const std::int64_t block = next_block_.fetch_add(1);
    if (block >= blocks_ || ending_.load()) return;
    walk_from(block, reader);
  }
}

void CoreRun::walk_from(std::int64_t first_block, SliceReader& reader) {
  std::optional<Piece> piece;
  CutFinder finder;
  std::int64_t looking_in = first_block;  // the block whose first cut point is looked for
  bool owner = true;                      // of that block: it says where its piece starts
  if (first_block == 0) {
    piece.emplace(*this, 0, 0);
    looking_in = -1;
  }
  try {
    for (std::int64_t g = first_block * per_block_; g < slices_; ++g) {
      if (ending_.load()) throw RunEnded{};
      const std::int64_t block = g / per_block_;
      const bool block_ends = (g + 1) % per_block_ == 0 || g + 1 == slices_;
      if (g % per_block_ == 0 && block != first_block) {
        // The piece under way reaches a block and ends at its first cut point, if it has one.
        owner = claim(block);
        looking_in = block;
        finder = CutFinder();
      }
      const std::uint64_t first = static_cast<std::uint64_t>(g) * slice_;
      const SliceRead r = reader.read(first, slice_count(g));
      std::size_t from = 0;
      if (looking_in >= 0) {
        const std::size_t cut = finder.find(r.words, r.count);
        if (cut < r.count) {
          if (piece) {
            piece->decoder.decode(r.words, cut);
            end_piece(piece, first + cut, false, nullptr);
          }
          if (!owner) return;  // the block's worker goes on from its cut point
          publish_cut(looking_in, static_cast<std::int64_t>(first + cut));
          piece.emplace(*this, looking_in, first + cut);
          looking_in = -1;
          from = cut;
        } else if (block_ends || !r.whole) {
          // None in this block: the piece before it runs on through it.
          if (owner) publish_cut(looking_in, kNoCut);
          looking_in = -1;
          if (!piece) return;
        } else if (!piece) {
          continue;
        }
      }
      piece->decoder.decode(r.words + 2 * from, r.count - from);
      if (!r.whole) {
        end_piece(piece, first + r.count, !r.error, r.error);
        return;
      }
    }
    if (looking_in >= 0 && owner) publish_cut(looking_in, kNoCut);
    if (piece) end_piece(piece, samples_, false, nullptr);
  } catch (...) {
    // The run ended, or this worker failed: a block it was to search holds no piece it knows
    // of, and its piece ends with the error in its place.
    if (looking_in >= 0 && owner) publish_cut(looking_in, kNoCut);
    if (piece) {
      const bool ended = ending_.load();
      end_piece(piece, 0, false, ended ? nullptr : std::current_exception());
    }
  }
}

void CoreRun::end_run() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  ending_.store(true);
  changed_.notify_all();
  pool_.end();
}

CheckedRead CoreRun::run(TransferFormat& format, io::BlockOutput& out, unsigned workers) {
  const std::size_t count =
      std::max(plan_.pool_bytes / plan_.chunk_bytes, pool_.kReserved + 2 * std::size_t{workers});
  memory_.resize(count * plan_.chunk_bytes);
  chunks_.resize(count);
  pool_.prepare(blocks_, workers);
  for (std::size_t i = 0; i < count; ++i) {
    chunks_[i].bytes = memory_.data() + i * plan_.chunk_bytes;
    pool_.add(&chunks_[i]);
  }
  block_.resize(static_cast<std::size_t>(blocks_));
  std::vector<std::unique_ptr<SliceReader>> readers;
  for (unsigned i = 0; i < workers; ++i) {
    readers.push_back(plan_.open ? plan_.open(slice_) : open_slices(input_, slice_));
  }

  std::vector<std::thread> threads;
  struct Join {
    CoreRun& run;
    std::vector<std::thread>& threads;
    ~Join() {
      run.end_run();
      for (auto& t : threads) t.join();
    }
  } join{*this, threads};
  for (auto& reader : readers) threads.emplace_back([this, &reader] { work(*reader); });

  CheckedRead checked;
  checked.read.format = input_.ours ? capture::InputFormat::Capture : capture::InputFormat::Raw;
  checked.read.summary.samplerate = input_.samplerate;
  checked.read.summary.lines = input_.lines;
  checked.read.samples = samples_;
  format.begin(out);
  for (std::int64_t n = 0; n < blocks_; ++n) {
    const Block& b = block_[static_cast<std::size_t>(n)];
    pool_.write_from(n);  // the reserved chunks are this piece's now
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return n == 0 || b.cut != kCutUnknown; });
      if (n != 0 && b.cut == kNoCut) continue;
    }
    for (Chunk* chunk = pool_.next(n); chunk != nullptr; chunk = pool_.next(n, chunk)) {
      try {
        out.write_through({chunk->bytes, chunk->used});
      } catch (...) {
        pool_.give_back(chunk);
        throw;  // the workers are stopped on the way out
      }
    }
    std::unique_lock lock(mutex_);  // the piece has finished: its record is complete
    if (b.format) format.add_counts(*b.format);
    if (b.error) std::rethrow_exception(b.error);
    if (listing_.progress) {
      lock.unlock();
      listing_.progress(b.end * input_.unitsize, input_.bytes);
      lock.lock();
    }
    if (b.ends_capture) {
      checked.read.samples = b.end;
      break;
    }
  }
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return checked_; });
  }
  if (!input_.ours && checked.read.samples == samples_ && input_.bytes % input_.unitsize != 0) {
    throw capture::raw_split_sample(input_.file, input_.bytes, input_.bytes % input_.unitsize,
                                    input_.unitsize);
  }
  format.end(out);
  checked.warnings = check_.warnings(checked.read);
  return checked;
}

}  // namespace

unsigned core_workers(const FixedWidthInput& input, const CorePlan& plan) {
  CoreRun run(input, CoreListing{}, plan);
  const unsigned hardware =
      plan.threads != 0 ? plan.threads
                        : std::min(kMostWorkers, std::max(1u, std::thread::hardware_concurrency()));
  return static_cast<unsigned>(std::min<std::int64_t>(hardware, run.blocks()));
}

CheckedRead list_on_cores(const FixedWidthInput& input, TransferFormat& format,
                          const CoreListing& listing, io::BlockOutput& out, const CorePlan& plan) {
  CoreRun run(input, listing, plan);
  return run.run(format, out, std::max(1u, core_workers(input, plan)));
}

CheckedRead read_transfers_on_cores(const FixedWidthInput& input,
                                    const TransferAssembler::Handler& handler,
                                    const capture::ReadProgress& progress, const CorePlan& plan) {
  // The records pass through the writer's output into the reader, a chunk at a time.
  struct NoListing final : TransferFormat {
    void record(const Transfer&, DataSpill*, io::BlockOutput&) override {}
  } none;
  TransferRecordReader records(handler);
  io::BlockOutput out([&](const char* bytes, std::size_t n) { records.take({bytes, n}); });
  CoreListing listing;
  listing.progress = progress;
  listing.records = true;
  return list_on_cores(input, none, listing, out, plan);
}

}  // namespace i2c::analysis
