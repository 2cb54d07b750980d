/*
 * Lets writers put bytes at given offsets of one open file, between attach, which takes up the
 * stream, and finish, which lets go of it.
 */
#include "io/placed_file.h"

#include "platform/positional_write.h"

namespace i2c::io {

bool PlacedFile::attach(std::FILE* stream) {
  std::uint64_t position = 0;
  if (stream == nullptr || !platform::can_write_at(stream, position)) return false;
  stream_ = stream;
  start_ = position;
  return true;
}

void PlacedFile::write(std::uint64_t offset, std::string_view bytes) {
  if (stream_ == nullptr || bytes.empty()) return;
  if (!platform::write_at(stream_, offset, bytes.data(), bytes.size())) {
    // Relaxed order is enough, as the flag only goes to true and publishes no other data.
    failed_.store(true, std::memory_order_relaxed);
  }
}

void PlacedFile::finish(std::uint64_t end) {
  if (stream_ == nullptr) return;
  if (!platform::move_to(stream_, end)) failed_.store(true, std::memory_order_relaxed);
  stream_ = nullptr;
}

}  // namespace i2c::io
