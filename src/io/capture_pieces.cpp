/*
 * Splits the capture into pieces numbered from 0 and reads them in order into one buffer:
 * obtain_buffer() first, then read_first(), then next() until it gives false.
 */
#include "io/capture_pieces.h"

#include <algorithm>
#include <cstdint>

namespace i2c::io {

bool CapturePieces::obtain_buffer(std::size_t piece_limit) {
  length_ = file_.length();
  if (length_ <= 0) return false;
  limit_ = std::max<std::size_t>(piece_limit & ~std::size_t{1}, 2);
  // Rounds up: 10 bytes in pieces of 4 give 9 / 4 + 1 = 3 pieces, the last of 2 bytes.
  pieces_ = (length_ - 1) / static_cast<std::int64_t>(limit_) + 1;
  // No later piece is longer than the first, so this size does for all.
  return buffer_.obtain(piece_size(0));
}

std::size_t CapturePieces::piece_size(std::int64_t index) const {
  const std::int64_t left = length_ - index * static_cast<std::int64_t>(limit_);
  return static_cast<std::size_t>(std::min<std::int64_t>(left, std::int64_t(limit_)));
}

bool CapturePieces::read(std::int64_t index) {
  index_ = index;
  return file_.read(buffer_.piece(), piece_size(index));
}

bool CapturePieces::next() {
  if (read_failed_ || index_ + 1 >= pieces_) return false;
  if (!read(index_ + 1)) read_failed_ = true;
  return !read_failed_;
}

}  // namespace i2c::io
