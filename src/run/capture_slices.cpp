#include "run/capture_slices.h"

#include <algorithm>
#include <cstdlib>

#include "platform/file_size.h"

namespace i2c {
namespace {

// As for the sequential reads: the kernel copies at full speed only to an aligned destination.
constexpr std::size_t kBufferAlignment = 4096;

}  // namespace

void CaptureSlices::Free::operator()(unsigned char* p) const {
  std::free(p);
}

bool CaptureSlices::open() {
  // Read only: the run itself holds the capture open for update, which is what excludes a
  // capture another program holds or that is write-protected.
  if (!file_.open("tmp_ravu.bin", "rb")) return false;
  block_.reset(static_cast<unsigned char*>(std::malloc(piece_bytes_ + kBufferAlignment - 1)));
  if (!block_) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(block_.get());
  buffer_ = block_.get() + (kBufferAlignment - at % kBufferAlignment) % kBufferAlignment;
  return true;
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
  if (size_ != 0 && std::fread(buffer_, size_, 1, file_.get()) == 1) return true;
  next_ = -1;  // the position is unknown after a short read
  return false;
}

}  // namespace i2c
