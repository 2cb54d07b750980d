#include "analysis/bus/piece_worker.h"

#include <cstring>

namespace i2c::analysis {

PieceWorker::PieceWorker(Consumer consumer, std::size_t slots)
    : consumer_(std::move(consumer)), slots_(slots), counts_(slots) {
  thread_ = std::thread([this] { run(); });
}

PieceWorker::~PieceWorker() {
  stop();
}

void PieceWorker::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PieceWorker::give(const unsigned char* words, std::size_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return queued_ < slots_.size() || error_; });
  if (error_) std::rethrow_exception(error_);
  std::vector<unsigned char>& slot = slots_[next_in_];
  lock.unlock();
  // The slot is the worker's only once queued: it may be filled without the lock.
  slot.resize(2 * count);
  std::memcpy(slot.data(), words, 2 * count);
  lock.lock();
  counts_[next_in_] = count;
  next_in_ = (next_in_ + 1) % slots_.size();
  ++queued_;
  lock.unlock();
  changed_.notify_all();
}

void PieceWorker::finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return queued_ == 0 || error_; });
  }
  stop();
  if (error_) std::rethrow_exception(error_);
}

void PieceWorker::run() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return queued_ != 0 || closing_; });
    if (queued_ == 0) return;  // closing, nothing left
    const std::size_t at = next_out_;
    lock.unlock();
    try {
      consumer_(slots_[at].data(), counts_[at]);
    } catch (...) {
      lock.lock();
      error_ = std::current_exception();
      lock.unlock();
      changed_.notify_all();
      return;
    }
    lock.lock();
    next_out_ = (next_out_ + 1) % slots_.size();
    --queued_;
    lock.unlock();
    changed_.notify_all();
  }
}

}  // namespace i2c::analysis
