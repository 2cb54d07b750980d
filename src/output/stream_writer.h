// A writer in front of a C stream that passes its bytes on in large blocks, or line by line when a
// person watches them on a terminal. It remembers whether any write or the close failed.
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

  StreamWriter(std::FILE* stream, Passing passing, std::size_t block_size = kBlockSize);
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;
  ~StreamWriter();

  void write(std::string_view bytes);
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
  // Flushes and closes the stream; the writer then discards further bytes.
  void close();

  bool failed() const { return failed_; }

 private:
  void pass_on();

  std::FILE* stream_;
  Passing passing_;
  std::size_t block_size_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace i2c
