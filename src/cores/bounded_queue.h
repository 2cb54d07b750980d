// Numbered items made by one or more producers and taken by one consumer in the order of their
// numbers, in a fixed ring of slots: a producer claims the next number once its slot is free, so
// no more than `slots` items are ever under way, whatever the count; it fills the item without
// the lock and says it is ready; the consumer takes them in order as they become ready.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <limits>
#include <mutex>
#include <vector>

namespace i2c::cores {

template <class Item>
class BoundedQueue {
 public:
  static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

  // `count` numbers in all (kUnbounded: until closed). Throws std::bad_alloc.
  explicit BoundedQueue(std::size_t slots, std::size_t count = kUnbounded)
      : slots_(slots == 0 ? 1 : slots), count_(count) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  std::size_t count() const { return count_; }

  struct Claim {
    std::size_t number = 0;
    Item* item = nullptr;  // null: every number is taken, or the queue was closed
  };
  // A producer: the next number and its slot's item, once the slot is free.
  Claim claim() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      return closed_ || claimed_ == count_ || claimed_ < consumed_ + slots_.size();
    });
    if (closed_ || claimed_ == count_) return {};
    const std::size_t number = claimed_++;
    return {number, &slot(number).item};
  }
  // A producer: item `number` is filled.
  void ready(std::size_t number) {
    {
      std::lock_guard lock(mutex_);
      slot(number).ready = true;
    }
    changed_.notify_all();
  }

  // The consumer: the next item in order once it is ready; null once every number was
  // consumed, or the queue was closed.
  Item* front() {
    std::unique_lock lock(mutex_);
    if (consumed_ == count_) return nullptr;
    Slot& s = slot(consumed_);
    changed_.wait(lock, [&] { return closed_ || s.ready; });
    return closed_ ? nullptr : &s.item;
  }
  // The consumer is done with the item front() gave.
  void pop() {
    {
      std::lock_guard lock(mutex_);
      slot(consumed_).ready = false;
      ++consumed_;
    }
    changed_.notify_all();
  }
  // Waits until every item claimed has been consumed, or the queue was closed.
  void drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || consumed_ == claimed_; });
  }
  // Producers and the consumer that wait get nothing from now on.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

 private:
  struct Slot {
    Item item{};
    bool ready = false;
  };
  Slot& slot(std::size_t number) { return slots_[number % slots_.size()]; }

  std::vector<Slot> slots_;
  const std::size_t count_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by the mutex, with the slots' ready flags:
  std::size_t claimed_ = 0;
  std::size_t consumed_ = 0;
  bool closed_ = false;
};

}  // namespace i2c::cores
