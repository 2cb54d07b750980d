/*
 * Takes one malloc block for the carry room, the piece and enough slack to move the piece up to a
 * page boundary.
 */
#include "io/piece_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace i2c::io {

void PieceBuffer::Free::operator()(unsigned char* p) const {
  std::free(p);
}

bool PieceBuffer::obtain(std::size_t piece_bytes, std::size_t carry_bytes) {
  block_.reset(
      static_cast<unsigned char*>(std::malloc(carry_bytes + piece_bytes + kAlignment - 1)));
  if (!block_) {
    piece_ = nullptr;
    piece_bytes_ = carry_bytes_ = 0;
    return false;
  }
  const auto after_carry = reinterpret_cast<std::uintptr_t>(block_.get()) + carry_bytes;
  // If after_carry is 4100, 4092 bytes are skipped to reach 8192; the outer remainder turns a skip
  // of 4096 into 0.
  piece_ = block_.get() + carry_bytes + (kAlignment - after_carry % kAlignment) % kAlignment;
  piece_bytes_ = piece_bytes;
  carry_bytes_ = carry_bytes;
  return true;
}

unsigned char* PieceBuffer::carry(const unsigned char* from, std::size_t count) {
  unsigned char* to = piece_ - count;
  if (count != 0) std::memmove(to, from, count);
  return to;
}

}  // namespace i2c::io
