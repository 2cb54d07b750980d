#include "run/capture_pieces.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace i2c {

bool CapturePieces::obtain_buffers(std::size_t piece_limit, bool read_ahead) {
  length_ = file_.length();
  if (length_ <= 0) return false;
  limit_ = std::max<std::size_t>(piece_limit & ~std::size_t{1}, 2);
  pieces_ = (length_ - 1) / static_cast<std::int64_t>(limit_) + 1;
  const std::size_t first = piece_size(0);
  buffers_[0].reset(new (std::nothrow) unsigned char[first]);
  if (!buffers_[0]) return false;
  if (pieces_ > 1 && read_ahead) {
    buffers_[1].reset(new (std::nothrow) unsigned char[limit_]);
    if (!buffers_[1]) return false;
  }
  return true;
}

std::size_t CapturePieces::piece_size(std::int64_t index) const {
  const std::int64_t left = length_ - index * static_cast<std::int64_t>(limit_);
  return static_cast<std::size_t>(std::min<std::int64_t>(left, std::int64_t(limit_)));
}

bool CapturePieces::read_first() {
  if (!file_.read(buffers_[0].get(), piece_size(0))) return false;
  read_ = 1;
  return true;
}

bool CapturePieces::next() {
  if (read_failed_ || index_ + 1 >= pieces_) return false;
  if (!buffers_[1]) {
    // One buffer: the next piece is read in its place.
    ++index_;
    if (!file_.read(buffers_[0].get(), piece_size(index_))) {
      read_failed_ = true;
      return false;
    }
    return true;
  }
  if (!reader_.joinable() && index_ == 0) {
    try {
      reader_ = std::thread([this] { read_ahead(); });
    } catch (const std::system_error&) {
      // No thread to be had: read here, with the same two buffers.
    }
  }
  if (!reader_.joinable()) {
    ++index_;
    if (!file_.read(buffers_[index_ % 2].get(), piece_size(index_))) {
      read_failed_ = true;
      return false;
    }
    return true;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  released_ = index_ + 1;
  changed_.notify_all();
  changed_.wait(lock, [&] { return read_ > index_ + 1 || reader_failed_; });
  if (read_ <= index_ + 1) {
    read_failed_ = true;
    return false;
  }
  ++index_;
  return true;
}

void CapturePieces::read_ahead() {
  for (std::int64_t i = 1; i < pieces_; ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return released_ >= i - 1 || stop_; });
      if (stop_) return;
    }
    const bool ok = file_.read(buffers_[i % 2].get(), piece_size(i));
    std::lock_guard<std::mutex> lock(mutex_);
    if (ok) {
      read_ = i + 1;
    } else {
      reader_failed_ = true;
    }
    changed_.notify_all();
    if (!ok) return;
  }
}

void CapturePieces::stop_reading() {
  if (!reader_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  reader_.join();
}

}  // namespace i2c
