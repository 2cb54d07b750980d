#include "run/capture_pieces.h"

#include <algorithm>
#include <new>

namespace i2c {
namespace {

// Reading into a buffer that starts on a page boundary is several times faster on some CPUs: the
// kernel's copy runs at full speed only to an aligned destination.
constexpr std::align_val_t kBufferAlignment{4096};

}  // namespace

void CapturePieces::Release::operator()(unsigned char* p) const {
  ::operator delete[](p, kBufferAlignment);
}

bool CapturePieces::obtain_buffer(std::size_t piece_limit) {
  length_ = file_.length();
  if (length_ <= 0) return false;
  limit_ = std::max<std::size_t>(piece_limit & ~std::size_t{1}, 2);
  pieces_ = (length_ - 1) / static_cast<std::int64_t>(limit_) + 1;
  buffer_.reset(
      static_cast<unsigned char*>(::operator new[](piece_size(0), kBufferAlignment, std::nothrow)));
  return buffer_ != nullptr;
}

std::size_t CapturePieces::piece_size(std::int64_t index) const {
  const std::int64_t left = length_ - index * static_cast<std::int64_t>(limit_);
  return static_cast<std::size_t>(std::min<std::int64_t>(left, std::int64_t(limit_)));
}

bool CapturePieces::read(std::int64_t index) {
  index_ = index;
  return file_.read(buffer_.get(), piece_size(index));
}

bool CapturePieces::next() {
  if (read_failed_ || index_ + 1 >= pieces_) return false;
  if (!read(index_ + 1)) read_failed_ = true;
  return !read_failed_;
}

}  // namespace i2c
