#include "run/capture_slices.h"

#include <algorithm>

#include "platform/file_size.h"

namespace i2c {

bool CaptureSlices::open() {
  // Read only: the run itself holds the capture open for update, which is what excludes a
  // capture another program holds or that is write-protected.
  if (!file_.open("tmp_ravu.bin", "rb")) return false;
  return buffer_.obtain(piece_bytes_);
}

bool CaptureSlices::read(std::int64_t index) {
  const std::int64_t from = index * static_cast<std::int64_t>(piece_bytes_);
  size_ = static_cast<std::size_t>(
      std::min<std::int64_t>(length_ - from, static_cast<std::int64_t>(piece_bytes_)));
  if (index != next_ && !platform::seek_stream(file_.get(), static_cast<std::uint64_t>(from))) {
    next_ = -1;
    return false;
  }
  next_ = index + 1;
  if (size_ != 0 && std::fread(buffer_.piece(), size_, 1, file_.get()) == 1) return true;
  next_ = -1;  // the position is unknown after a short read
  return false;
}

}  // namespace i2c
