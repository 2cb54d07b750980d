/*
 * Gathers writes in one block and passes it on when the next write does not fit. Bytes that skip
 * the block go out only after the held ones, which keeps the output in order.
 */
#include "io/buffered_writer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace i2c::io {

BufferedWriter::BufferedWriter(std::size_t block_size, Destination destination)
    : buffer_(static_cast<char*>(std::malloc(block_size))),
      block_size_(buffer_ ? block_size : 0),
      destination_(std::move(destination)) {}

void BufferedWriter::Free::operator()(char* p) const {
  std::free(p);
}

void BufferedWriter::write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (bytes.size() > block_size_ - used_) {
    pass_on();
    // With 90 of 100 bytes held, a write of 20 sends the 90 and is then copied in; one of 150
    // sends the 90 and goes out uncopied.
    if (bytes.size() > block_size_) {
      destination_(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void BufferedWriter::write_through(std::string_view bytes) {
  if (bytes.empty()) return;
  pass_on();
  destination_(bytes.data(), bytes.size());
}

void BufferedWriter::pass_on() {
  if (used_ == 0) return;
  // Counted as passed before the destination is called: one that throws leaves nothing held.
  const std::size_t count = std::exchange(used_, 0);
  destination_(buffer_.get(), count);
}

}  // namespace i2c::io
