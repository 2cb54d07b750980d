#include "run/capture_slices.h"

#include <algorithm>

namespace i2c {

bool CaptureSlices::read(std::int64_t index) {
  const std::int64_t from = index * static_cast<std::int64_t>(piece_bytes_);
  size_ = 0;
  if (index < 0 || from >= length_) return false;
  size_ = static_cast<std::size_t>(
      std::min<std::int64_t>(length_ - from, static_cast<std::int64_t>(piece_bytes_)));
  // At a place of its own, so the workers share the one open file without a shared position.
  return capture_.read_at(from, buffer_.piece(), size_);
}

}  // namespace i2c
