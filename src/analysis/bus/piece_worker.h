// A consumer of capture pieces on a thread of its own: each piece is copied into one of a few
// slots and handed over in order, so a second pass of work over the same samples (the timing
// check beside the decoder) runs alongside the first instead of after it, in bounded memory.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "cores/bounded_queue.h"
#include "cores/thread_policy.h"

namespace i2c::analysis {

class PieceWorker {
 public:
  using Consumer = std::function<void(const unsigned char* words, std::size_t count)>;

  // Without a thread to be had, each piece is consumed as it is given, on the caller's thread.
  explicit PieceWorker(Consumer consumer, std::size_t slots = 3);
  ~PieceWorker();
  PieceWorker(const PieceWorker&) = delete;
  PieceWorker& operator=(const PieceWorker&) = delete;

  // Copies the piece and returns once it is queued (waiting while every slot is full). Throws
  // what the consumer threw, as soon as that is known.
  void give(const unsigned char* words, std::size_t count);
  // Waits until every piece given has been consumed; throws what the consumer threw.
  void finish();

 private:
  struct Slot {
    std::vector<unsigned char> words;
    std::size_t count = 0;
  };
  void run();
  void stop();
  void rethrow();

  Consumer consumer_;
  cores::BoundedQueue<Slot> queue_;
  std::mutex mutex_;
  std::exception_ptr error_;  // guarded by the mutex
  cores::Workers thread_;
  bool alone_ = false;  // no thread: the caller consumes
};

}  // namespace i2c::analysis
