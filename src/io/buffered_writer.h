// The one buffered writer: bytes gathered in a block and handed on whole to a destination (a C
// stream, an output file, standard output), so the destination sees a few large writes. The
// formats on top of it fill the block in place or copy short texts in.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace i2c::io {

class BufferedWriter {
 public:
  // Takes the bytes of a full block, or of a write larger than a block, as they are.
  using Destination = std::function<void(const char* bytes, std::size_t count)>;

  // The block is taken from malloc, which fails without throwing (the library's nothrow new
  // throws inside, which needs memory too): without it (has_block() false) every write goes
  // straight to the destination.
  BufferedWriter(std::size_t block_size, Destination destination);
  BufferedWriter(const BufferedWriter&) = delete;
  BufferedWriter& operator=(const BufferedWriter&) = delete;

  bool has_block() const { return buffer_ != nullptr; }
  std::size_t block_size() const { return block_size_; }
  // What the block holds, and where the next byte goes: for a caller's own test of room on its
  // fastest path, against a block size it knows.
  std::size_t held() const { return used_; }
  char* next() { return buffer_.get() + used_; }

  // Room for `bytes` more bytes (at most the block size), to be filled in place and then
  // counted with commit(), so short records are not copied twice.
  char* reserve(std::size_t bytes) {
    if (bytes > block_size_ - used_) pass_on();
    return buffer_.get() + used_;
  }
  void commit(std::size_t bytes) { used_ += bytes; }
  // Room for up to `bytes` more bytes, fewer when the block has less (at least one once a held
  // full block was passed on): for output made in place in runs of any length.
  char* room(std::size_t& bytes) {
    if (used_ == block_size_) pass_on();
    if (bytes > block_size_ - used_) bytes = block_size_ - used_;
    return buffer_.get() + used_;
  }

  // Copies `bytes` in; more than a block passes what is held on, then goes on as it is.
  void write(std::string_view bytes);
  // Passes what is held on, then hands `bytes` on as they are, without a copy: for output made
  // elsewhere in large pieces.
  void write_through(std::string_view bytes);
  // Hands what is held to the destination.
  void pass_on();
  // Forgets what is held.
  void discard() { used_ = 0; }

 private:
  struct Free {
    void operator()(char* p) const;
  };
  std::unique_ptr<char[], Free> buffer_;
  std::size_t block_size_;
  std::size_t used_ = 0;
  Destination destination_;
};

}  // namespace i2c::io
