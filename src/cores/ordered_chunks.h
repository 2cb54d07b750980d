// A fixed pool of output chunks shared by workers that each make the output of one numbered piece
// at a time, and the one writer that passes the pieces' chunks on in the order of their numbers.
// Memory stays bounded whatever the output's size: a worker waits for the writer when the pool
// runs low. The pool goes to the earliest piece that waits, since the writer needs it soonest,
// and the last few chunks only to the piece being written, so that it can always go on.
//
// What a worker writes before it finishes its piece the writer sees once next() has given it
// nullptr for that piece: the pool's lock orders the two.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace i2c::cores {

// Chunk: any record with a member `Chunk* next`, which the pool uses to queue it. The chunks are
// the caller's and must outlive the pool's use of them.
template <class Chunk>
class OrderedChunks {
 public:
  // Chunks that only the piece being written may take.
  static constexpr std::size_t kReserved = 2;

  // Room for the records of `pieces` pieces and `workers` workers; throws std::bad_alloc.
  void prepare(std::int64_t pieces, std::size_t workers) {
    queue_.assign(static_cast<std::size_t>(pieces), Queue{});
    waiting_.reserve(workers);
  }
  // Puts a chunk in the pool, before the workers start.
  void add(Chunk* chunk) {
    chunk->next = free_;
    free_ = chunk;
    ++free_count_;
  }

  // A chunk from the pool for `piece`, once one may go to it; nullptr once the run has ended.
  Chunk* take(std::int64_t piece) {
    std::unique_lock lock(mutex_);
    waiting_.push_back(piece);
    takers_.wait(lock, [&] {
      if (ended_) return true;
      if (piece == writing_) return free_count_ > 0;
      return free_count_ > kReserved &&
             piece == *std::min_element(waiting_.begin(), waiting_.end());
    });
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), piece));
    if (ended_) return nullptr;
    Chunk* chunk = free_;
    free_ = chunk->next;
    --free_count_;
    chunk->next = nullptr;
    if (!waiting_.empty()) takers_.notify_all();  // the next in line may take one too
    return chunk;
  }
  // Gives a chunk filled for `piece` to the writer, after the piece's earlier ones; one with no
  // bytes, or any once the run has ended, goes back to the pool.
  void hand_over(std::int64_t piece, Chunk* chunk, bool has_bytes) {
    std::lock_guard lock(mutex_);
    if (ended_ || !has_bytes) {
      put_back(chunk);
      return;
    }
    Queue& q = queue_[static_cast<std::size_t>(piece)];
    chunk->next = nullptr;
    (q.last != nullptr ? q.last->next : q.first) = chunk;
    q.last = chunk;
    if (piece == writing_) writer_.notify_one();  // only the piece being written is waited for
  }
  // The piece has handed over its last chunk.
  void finish(std::int64_t piece) {
    std::lock_guard lock(mutex_);
    queue_[static_cast<std::size_t>(piece)].finished = true;
    if (piece == writing_) writer_.notify_one();
  }

  // The writer: `piece` is the one being written from now on, and takes the reserved chunks.
  void write_from(std::int64_t piece) {
    std::lock_guard lock(mutex_);
    writing_ = piece;
    if (!waiting_.empty()) takers_.notify_all();
  }
  // The writer: gives back `written`, the chunk it has passed on (if any), then gives the next
  // chunk of `piece` once handed over, or nullptr once the piece has finished and every chunk of
  // it was given. One lock for both: the writer sets the pace on dense traffic.
  Chunk* next(std::int64_t piece, Chunk* written = nullptr) {
    std::unique_lock lock(mutex_);
    if (written != nullptr) put_back(written);
    Queue& q = queue_[static_cast<std::size_t>(piece)];
    writer_.wait(lock, [&] { return q.first != nullptr || q.finished; });
    Chunk* chunk = q.first;
    if (chunk == nullptr) return nullptr;
    q.first = chunk->next;
    if (q.first == nullptr) q.last = nullptr;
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
    ended_ = true;
    takers_.notify_all();
    writer_.notify_all();
  }

 private:
  struct Queue {
    Chunk* first = nullptr;  // handed over and not yet given to the writer
    Chunk* last = nullptr;
    bool finished = false;
  };

  void put_back(Chunk* chunk) {
    chunk->next = free_;
    free_ = chunk;
    ++free_count_;
    if (!waiting_.empty()) takers_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable takers_;  // workers that wait for a chunk
  std::condition_variable writer_;  // the writer, for the piece being written
  // Guarded by the mutex:
  std::vector<Queue> queue_;  // of each piece
  Chunk* free_ = nullptr;
  std::size_t free_count_ = 0;
  std::vector<std::int64_t> waiting_;  // the pieces whose workers wait for a chunk
  std::int64_t writing_ = 0;           // the piece being written
  bool ended_ = false;
};

}  // namespace i2c::cores
