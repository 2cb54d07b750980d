// The one buffer an input is read into, piece after piece. Its pieces start on a page boundary:
// the kernel's copy into a buffer off a page runs several times slower on some CPUs. Room before
// the boundary takes the unread end of the piece before, so that the next read still lands on it.
#pragma once

#include <cstddef>
#include <memory>

namespace i2c::io {

class PieceBuffer {
 public:
  static constexpr std::size_t kAlignment = 4096;

  // Gets room for pieces of `piece_bytes` and `carry_bytes` before each. False when the memory
  // cannot be had: from malloc, which fails without throwing (the library's nothrow new throws
  // inside, and the exception itself needs memory).
  bool obtain(std::size_t piece_bytes, std::size_t carry_bytes = 0);

  // Where a piece is read to, on a page boundary; the `carry_bytes` before it are the buffer's too.
  unsigned char* piece() const { return piece_; }
  std::size_t piece_bytes() const { return piece_bytes_; }
  std::size_t carry_bytes() const { return carry_bytes_; }

  // Moves the `count` bytes at `from`, at most carry_bytes(), to just before the piece and gives
  // where they start.
  unsigned char* carry(const unsigned char* from, std::size_t count);

 private:
  struct Free {
    void operator()(unsigned char* p) const;
  };
  std::unique_ptr<unsigned char[], Free> block_;  // as malloc gave it
  unsigned char* piece_ = nullptr;
  std::size_t piece_bytes_ = 0;
  std::size_t carry_bytes_ = 0;
};

}  // namespace i2c::io
