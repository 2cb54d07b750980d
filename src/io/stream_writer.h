// A writer in front of a C stream that passes its bytes on in large blocks, or line by line when a
// person watches them on a terminal. It remembers whether any write failed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

namespace i2c {

class StreamWriter {
 public:
  enum class Passing { InBlocks, EachLine };

  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

  // The block is taken from malloc, which fails without throwing (the library's nothrow new
  // throws inside, which needs memory too); when it cannot be had, every write goes straight to the
  // stream (has_block() tells). With a null stream the writer discards its bytes until attach().
  StreamWriter(std::FILE* stream, Passing passing, std::size_t block_size = kBlockSize);
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;
  ~StreamWriter();

  bool has_block() const { return buffer_ != nullptr; }
  // Starts writing to `stream`, which its caller owns and keeps open until finish().
  void attach(std::FILE* stream) { stream_ = stream; }

  void write(std::string_view bytes);
  // Passes on what is held, then hands `bytes` to the stream as they are, without a copy: for
  // output made elsewhere in large pieces.
  void write_through(std::string_view bytes);
  // Room for `bytes` more bytes (at most the block size) to be filled in place and then
  // committed, so short lines are not copied twice.
  char* reserve(std::size_t bytes) {
    if (bytes > block_size_ - used_) pass_on();
    return buffer_.get() + used_;
  }
  void commit_line(std::size_t bytes) {
    used_ += bytes;
    if (passing_ == Passing::EachLine) flush();
  }
  std::size_t block_size() const { return block_size_; }
  // Ends a line: with EachLine the line is on its way before this returns.
  void end_line(std::string_view bytes) {
    write(bytes);
    if (passing_ == Passing::EachLine) flush();
  }
  // Passes everything held to the stream and the stream to the file or console.
  void flush();
  // Passes everything held to the stream and lets go of it, noting an error the stream holds;
  // the writer then discards further bytes. Closing the stream is its owner's business.
  void finish();

  bool failed() const { return failed_; }

 private:
  void pass_on();

  std::FILE* stream_;
  Passing passing_;
  struct Free {
    void operator()(char* p) const;
  };
  std::unique_ptr<char[], Free> buffer_;
  std::size_t block_size_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace i2c
