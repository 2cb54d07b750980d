/*
 * Pieces pass from the caller's thread to one worker through a bounded queue: give() fills a slot
 * and run() feeds the slots to the consumer in order. A consumer failure is stored, closes the
 * queue and comes out of give() or finish(). Call finish() after the last piece, since the
 * destructor drops a stored error.
 */
#include "analysis/bus/piece_worker.h"

#include <cstring>

namespace i2c::analysis {

PieceWorker::PieceWorker(Consumer consumer, std::size_t slots)
    : consumer_(std::move(consumer)), queue_(slots) {
  alone_ = thread_.start(1, [this](unsigned) { run(); }) == 0;
}

PieceWorker::~PieceWorker() {
  stop();
}

void PieceWorker::stop() {
  queue_.close();
  thread_.join();
}

void PieceWorker::rethrow() {
  std::lock_guard lock(mutex_);
  if (error_) std::rethrow_exception(error_);
}

void PieceWorker::give(const unsigned char* words, std::size_t count) {
  if (alone_) return consumer_(words, count);
  const auto claim = queue_.claim();
  if (claim.item == nullptr) {
    rethrow();  // closed by the consumer's failure
    return;
  }
  // The slot is the producer's until it is ready: it may be filled without the lock.
  try {
    claim.item->words.assign(words, words + 2 * count);
  } catch (...) {
    // The claimed slot is still handed over, as an empty piece, so the consumer must accept a
    // count of 0.
    claim.item->words.clear();
    claim.item->count = 0;
    queue_.ready(claim.number);
    throw;
  }
  claim.item->count = count;
  queue_.ready(claim.number);
}

void PieceWorker::finish() {
  if (!alone_) queue_.drain();
  stop();
  rethrow();
}

void PieceWorker::run() {
  for (;;) {
    Slot* slot = queue_.front();
    if (slot == nullptr) return;  // closing
    try {
      consumer_(slot->words.data(), slot->count);
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        // Stored before the queue closes, so a give() that finds it closed has something to
        // rethrow.
        error_ = std::current_exception();
      }
      queue_.close();
      return;
    }
    queue_.pop();
  }
}

}  // namespace i2c::analysis
