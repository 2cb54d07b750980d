// A consumer of capture pieces on a thread of its own: each piece is copied into one of a few
// slots and handed over in order, so a second pass of work over the same samples (the timing
// check beside the decoder) runs alongside the first instead of after it, in bounded memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace i2c::analysis {

class PieceWorker {
 public:
  using Consumer = std::function<void(const unsigned char* words, std::size_t count)>;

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
  void run();
  void stop();

  Consumer consumer_;
  std::vector<std::vector<unsigned char>> slots_;
  std::vector<std::size_t> counts_;  // samples in each slot
  std::size_t next_in_ = 0;
  std::size_t next_out_ = 0;
  std::size_t queued_ = 0;
  bool closing_ = false;
  std::exception_ptr error_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace i2c::analysis
