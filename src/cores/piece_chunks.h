// The one pool of output chunks of a run on several threads (cut_schedule.h), and the record of
// each numbered piece whose output workers make into its chunks: the chunks it has handed over,
// in a queue until they are written, whether it has finished, the piece after it, and its place
// in the outputs. Memory stays bounded whatever the output's size: a worker that needs a chunk
// when the pool runs low waits until chunks come back. The pool goes to the earliest piece that
// waits, since it is written soonest, and the last few chunks only to a piece whose place is
// known, so that the piece being written can always go on.
//
// The chunks are written in one of two ways:
// - by one writer, in the order of the pieces (write_from(), next()): a piece has its place once
//   the writer has reached it;
// - by the workers themselves (start(), and a write function to take() and finish()): a piece
//   gets its place from the piece before it, and is written there by whichever worker holds it
//   then: its own, which writes the chunks it has kept each time it needs a chunk, or the one
//   that placed it, once it has finished. Pieces are placed once the piece before them has been
//   written, for outputs that take bytes only in order; or as soon as its size is known, when
//   every output has places, so that pieces that finish together are written side by side.
//
// What a worker writes into a chunk before it hands it over, and into its own record of a piece
// before it finishes it, whoever writes the piece sees: the pool's lock orders the two.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace i2c::cores {

// The place of outputs that one writer writes in order: none to keep.
struct NoPlace {
  template <class Chunk>
  void pass(const Chunk&) {}
  void reach(const NoPlace&) {}
};

// Chunk: any record with a member `Chunk* next`, which the pool uses to queue it. The chunks are
// the caller's and must outlive the pool's use of them.
// Place: where a piece's next bytes go in the outputs, with pass(chunk), which moves it past the
// chunk's bytes, and reach(place), which moves it to the farther of the two in every output.
template <class Chunk, class Place = NoPlace>
class PieceChunks {
 public:
  // Chunks that only a piece whose place is known may take.
  static constexpr std::size_t kReserved = 2;
  // When the workers write: workers that write pieces at once, besides those that write their own.
  static constexpr unsigned kMostWriters = 4;

  // When workers write, a piece gets its place:
  enum class Placing {
    AfterWriting,  // once the piece before it has been written: outputs that take bytes in order
    WhenKnown,     // once the piece before it has finished: every output has places
  };

  // Room for the records of `pieces` pieces and `workers` workers; throws std::bad_alloc.
  void prepare(std::int64_t pieces, std::size_t workers) {
    pieces_.assign(static_cast<std::size_t>(pieces), Piece{});
    if (!pieces_.empty()) pieces_[0].placed = true;
    waiting_.reserve(workers);
    handed_.reserve(static_cast<std::size_t>(pieces));
  }
  // Puts a chunk in the pool, before the workers start.
  void add(Chunk* chunk) {
    chunk->next = free_;
    free_ = chunk;
    ++free_count_;
  }
  // The workers write the pieces, piece 0 at `first`, with the write functions they pass to
  // take(), finish() and work(); `at_end` is called, with the pool's lock held, once the run has
  // ended. Before the workers start.
  void start(Placing placing, const Place& first, std::function<void()> at_end) {
    workers_write_ = true;
    placing_ = placing;
    at_end_ = std::move(at_end);
    if (!pieces_.empty()) pieces_[0].at = first;
    end_ = first;
  }

  // A worker: hands `filled` over for `piece` (a chunk with bytes, if any), then gives a chunk
  // for it once one may go to it; nullptr once the run has ended. When the workers write, `write`
  // is how this one does: bool write(Chunk* first, Place& at) writes the chunks from `first` on,
  // in order, at `at`, and moves `at` past them; false when a write failed (the run ends). A
  // piece whose place is known then writes what it has kept and goes on with one of those chunks;
  // a worker whose piece has none first writes a finished piece handed on to be written.
  template <class Write = std::nullptr_t>
  Chunk* take(std::int64_t number, Chunk* filled = nullptr, Write write = nullptr) {
    Lock lock(mutex_);
    if (filled != nullptr) keep(number, filled);
    Piece& piece = pieces_[static_cast<std::size_t>(number)];
    bool queued = false;
    const auto leave_queue = [&] {
      if (queued) waiting_.erase(std::find(waiting_.begin(), waiting_.end(), number));
      queued = false;
    };
    for (;;) {
      if (ended_) {
        leave_queue();
        return nullptr;
      }
      if constexpr (!std::is_null_pointer_v<Write>) {
        if (piece.placed && piece.first != nullptr) {
          leave_queue();
          return write_kept(lock, piece, write);
        }
        // A finished piece that waits for a writer goes first: so the workers share the writing
        // as they fill their chunks, rather than one of them writing every piece while the others
        // decode. A few at once: the system takes one write to a file at a time, and the rest
        // would only spin on its lock while they could decode.
        if (!handed_.empty() && writing_ < kMostWriters) {
          leave_queue();  // it waits for no chunk while it writes
          const std::int64_t other = handed_.back();
          handed_.pop_back();
          write_pieces(lock, other, write);
          continue;
        }
      }
      if (piece.placed ? free_count_ > 0 : free_count_ > kReserved && !earlier_waits(number)) {
        leave_queue();
        Chunk* chunk = free_;
        free_ = chunk->next;
        --free_count_;
        chunk->next = nullptr;
        if (!waiting_.empty()) takers_.notify_all();  // the next in line may take one too
        return chunk;
      }
      if (!queued) {
        waiting_.push_back(number);
        queued = true;
      }
      takers_.wait(lock);
    }
  }
  // A worker: hands over a chunk filled for `piece`, after the piece's earlier ones; one with no
  // bytes, or any once the run has ended, goes back to the pool.
  void hand_over(std::int64_t piece, Chunk* chunk, bool has_bytes) {
    std::lock_guard lock(mutex_);
    if (!has_bytes) {
      put_back(chunk);
      return;
    }
    keep(piece, chunk);
  }
  // A worker: `piece` has handed over its last chunk, and its record is written. When the
  // workers write: the piece after it is `next` (-1: none, the capture's end), unless the run
  // `stops` after it (a read fell short or failed); and a placed piece is written now, with
  // `write` (as for take()), and so is every finished piece after it that thereby gets its place
  // (placed when known, such a piece is handed on, for the next worker that needs a chunk or has
  // done decoding).
  template <class Write = std::nullptr_t>
  void finish(std::int64_t number, std::int64_t next = -1, bool stops = false,
              Write write = nullptr) {
    Lock lock(mutex_);
    Piece& piece = pieces_[static_cast<std::size_t>(number)];
    piece.finished = true;
    piece.stops = stops;
    piece.next = stops ? -1 : next;
    if constexpr (std::is_null_pointer_v<Write>) {
      if (piece.placed) writer_.notify_one();  // only the piece being written is waited for
    } else {
      if (!ended_ && piece.placed) write_pieces(lock, number, write);
    }
  }
  // A worker's whole part when the workers write: decode() makes its pieces' chunks; then it
  // writes finished pieces handed on to it, until no more can come.
  template <class Decode, class Write>
  void work(Decode&& decode, Write write) {
    {
      std::lock_guard lock(mutex_);
      ++decoding_;
    }
    decode();
    Lock lock(mutex_);
    --decoding_;
    takers_.notify_all();
    for (;;) {
      if (!handed_.empty() && !ended_) {
        const std::int64_t number = handed_.back();
        handed_.pop_back();
        write_pieces(lock, number, write);
        continue;
      }
      // Only a piece being written hands on another; once none is, and none is decoded, it is over.
      if (ended_ || (decoding_ == 0 && writing_ == 0 && handed_.empty())) return;
      takers_.wait(lock);
    }
  }

  // The writer: `piece` is the one being written from now on, and takes the reserved chunks.
  void write_from(std::int64_t number) {
    std::lock_guard lock(mutex_);
    pieces_[static_cast<std::size_t>(number)].placed = true;
    if (!waiting_.empty()) takers_.notify_all();
  }
  // The writer: gives back `written`, the chunk it has passed on (if any), then gives the next
  // chunk of `piece` once handed over, or nullptr once the piece has finished and every chunk of
  // it was given. One lock for both: the writer sets the pace on dense traffic.
  Chunk* next(std::int64_t number, Chunk* written = nullptr) {
    Lock lock(mutex_);
    if (written != nullptr) put_back(written);
    Piece& piece = pieces_[static_cast<std::size_t>(number)];
    writer_.wait(lock, [&] { return piece.first != nullptr || piece.finished; });
    Chunk* chunk = piece.first;
    if (chunk == nullptr) return nullptr;
    piece.first = chunk->next;
    if (piece.first == nullptr) piece.last = nullptr;
    return chunk;
  }
  // The writer: gives back a chunk it will not pass on.
  void give_back(Chunk* chunk) {
    std::lock_guard lock(mutex_);
    put_back(chunk);
  }
  // The writer is done: workers that wait get nullptr, and what they hand over goes back.
  void end() {
    std::lock_guard lock(mutex_);
    end_run();
  }

  // How a run whose workers wrote went, once they are done.
  struct Outcome {
    bool ended = false;    // at the capture's end, where it stops, or at a failed write
    bool stopped = false;  // a piece that stops the run was written
    bool failed = false;   // a write failed
    Place end;             // after the last bytes written
  };
  Outcome outcome() const {
    std::lock_guard lock(mutex_);
    return {ended_, stopped_, failed_, end_};
  }

 private:
  using Lock = std::unique_lock<std::mutex>;
  struct Piece {
    Chunk* first = nullptr;  // handed over and not yet written
    Chunk* last = nullptr;
    bool placed = false;     // `at` is known (with one writer: it has reached the piece)
    bool finished = false;   // its last chunk is handed over
    bool stops = false;      // the run stops after it
    std::int64_t next = -1;  // the piece after it, once finished
    Place at;                // where its next bytes go
  };

  bool earlier_waits(std::int64_t piece) const {
    return std::any_of(waiting_.begin(), waiting_.end(),
                       [piece](std::int64_t p) { return p < piece; });
  }
  void keep(std::int64_t number, Chunk* chunk) {
    if (ended_) {
      put_back(chunk);
      return;
    }
    Piece& piece = pieces_[static_cast<std::size_t>(number)];
    chunk->next = nullptr;
    (piece.last != nullptr ? piece.last->next : piece.first) = chunk;
    piece.last = chunk;
    if (piece.placed && !workers_write_) writer_.notify_one();
  }
  void put_back(Chunk* chunk) {
    chunk->next = nullptr;
    put_back_all(chunk);
  }
  void put_back_all(Chunk* first) {
    while (first != nullptr) {
      Chunk* chunk = first;
      first = chunk->next;
      chunk->next = free_;
      free_ = chunk;
      ++free_count_;
    }
    if (!waiting_.empty()) takers_.notify_all();
  }
  // The piece's kept chunks, taken for writing, and its place moved past them.
  Chunk* take_kept(Piece& piece) {
    Chunk* first = piece.first;
    for (const Chunk* c = first; c != nullptr; c = c->next) piece.at.pass(*c);
    piece.first = piece.last = nullptr;
    return first;
  }
  // `piece` goes at `at`; true when it has finished, for its placer to write it.
  bool place(std::int64_t number, const Place& at) {
    Piece& piece = pieces_[static_cast<std::size_t>(number)];
    piece.placed = true;
    piece.at = at;
    takers_.notify_all();  // its worker may wait for a chunk
    return piece.finished;
  }
  void end_run() {
    if (!ended_ && at_end_) at_end_();
    ended_ = true;
    takers_.notify_all();
    writer_.notify_all();
  }
  // With the lock: writes the placed piece's kept chunks, without the lock, and gives one of them
  // back for it to go on with (nullptr when the write failed: the run has ended).
  template <class Write>
  Chunk* write_kept(Lock& lock, Piece& piece, Write& write) {
    Place at = piece.at;
    Chunk* kept = take_kept(piece);
    lock.unlock();
    const bool delivered = write(kept, at);
    lock.lock();
    end_.reach(at);
    Chunk* mine = kept;
    put_back_all(std::exchange(mine->next, nullptr));
    if (!delivered) {
      failed_ = true;
      put_back(mine);
      end_run();
      return nullptr;
    }
    return mine;
  }
  // With the lock: writes the finished, placed `piece` and every finished piece after it that
  // thereby gets its place.
  template <class Write>
  void write_pieces(Lock& lock, std::int64_t number, Write& write) {
    const bool when_known = placing_ == Placing::WhenKnown;
    while (number >= 0 && !ended_) {
      Piece& piece = pieces_[static_cast<std::size_t>(number)];
      Place at = piece.at;
      Chunk* kept = take_kept(piece);
      const Place end = piece.at;
      const std::int64_t next = piece.next;
      const bool stops = piece.stops;
      // Placed as soon as known, the next piece may be written while this one still is: handed
      // on to the next worker that needs a chunk or has done decoding.
      if (when_known && next >= 0 && place(next, end)) {
        handed_.push_back(next);
        takers_.notify_all();
      }
      ++writing_;
      lock.unlock();
      const bool delivered = write(kept, at);
      lock.lock();
      --writing_;
      put_back_all(kept);
      takers_.notify_all();  // a worker may wait for the last piece being written to end
      end_.reach(at);
      if (!delivered) {
        failed_ = true;
        end_run();
        return;
      }
      if (stops) stopped_ = true;
      if (next < 0) {
        end_run();  // the capture's end, or where the run stops
        return;
      }
      // What was handed on is written by the next worker that needs a chunk, or is free; its own
      // worker writes a piece not finished.
      if (when_known) return;
      if (!place(next, end)) return;  // its worker writes it as it goes
      number = next;
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable takers_;  // workers that wait for a chunk, or for a piece to write
  std::condition_variable writer_;  // the one writer, for the piece being written
  // Set before the workers start:
  bool workers_write_ = false;
  Placing placing_ = Placing::AfterWriting;
  std::function<void()> at_end_;
  // Guarded by the mutex:
  std::vector<Piece> pieces_;
  Chunk* free_ = nullptr;
  std::size_t free_count_ = 0;
  std::vector<std::int64_t> waiting_;  // the pieces whose workers wait for a chunk
  // Placed when known: finished pieces whose place is known, for any worker to write, so that a
  // run of pieces that finished together is written on many threads, not by one.
  std::vector<std::int64_t> handed_;
  unsigned decoding_ = 0;  // workers still decoding
  unsigned writing_ = 0;   // workers writing a piece, which may hand on the next
  bool ended_ = false;     // nothing more is written
  bool stopped_ = false;
  bool failed_ = false;
  Place end_;  // after the last bytes written
};

}  // namespace i2c::cores
