#include "io/capture_pieces.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace i2c {
namespace {

// Reading into a buffer that starts on a page boundary is several times faster on some CPUs: the
// kernel's copy runs at full speed only to an aligned destination.
constexpr std::size_t kBufferAlignment = 4096;

}  // namespace

void CapturePieces::Free::operator()(unsigned char* p) const {
  std::free(p);
}

bool CapturePieces::obtain_buffer(std::size_t piece_limit) {
  length_ = file_.length();
  if (length_ <= 0) return false;
  limit_ = std::max<std::size_t>(piece_limit & ~std::size_t{1}, 2);
  pieces_ = (length_ - 1) / static_cast<std::int64_t>(limit_) + 1;
  // From malloc, which fails without throwing: the library's nothrow new throws inside, and the
  // exception itself needs memory.
  block_.reset(static_cast<unsigned char*>(std::malloc(piece_size(0) + kBufferAlignment - 1)));
  if (!block_) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(block_.get());
  buffer_ = block_.get() + (kBufferAlignment - at % kBufferAlignment) % kBufferAlignment;
  return true;
}

std::size_t CapturePieces::piece_size(std::int64_t index) const {
  const std::int64_t left = length_ - index * static_cast<std::int64_t>(limit_);
  return static_cast<std::size_t>(std::min<std::int64_t>(left, std::int64_t(limit_)));
}

bool CapturePieces::read(std::int64_t index) {
  index_ = index;
  return file_.read(buffer_, piece_size(index));
}

bool CapturePieces::next() {
  if (read_failed_ || index_ + 1 >= pieces_) return false;
  if (!read(index_ + 1)) read_failed_ = true;
  return !read_failed_;
}

}  // namespace i2c
