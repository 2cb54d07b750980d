// The buffered writer in front of a C stream, passing its bytes on in large blocks, or line by
// line when a person watches them on a terminal. It remembers whether any write failed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "io/buffered_writer.h"

namespace i2c::io {

class StreamWriter {
 public:
  enum class Passing { InBlocks, EachLine };

  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

  // When the block cannot be had, every write goes straight to the stream (has_block() tells).
  // With a null stream the writer discards its bytes until attach().
  StreamWriter(std::FILE* stream, Passing passing, std::size_t block_size = kBlockSize);
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;
  ~StreamWriter();

  bool has_block() const { return block_.has_block(); }
  // Starts writing to `stream`, which its caller owns and keeps open until finish().
  void attach(std::FILE* stream) { stream_ = stream; }

  void write(std::string_view bytes);
  // Passes on what is held, then hands `bytes` to the stream as they are, without a copy: for
  // output made elsewhere in large pieces.
  void write_through(std::string_view bytes);
  // Room for `bytes` more bytes (at most the block size) to be filled in place and then
  // committed, so short lines are not copied twice.
  char* reserve(std::size_t bytes) { return block_.reserve(bytes); }
  void commit_line(std::size_t bytes) {
    block_.commit(bytes);
    if (passing_ == Passing::EachLine) flush();
  }
  std::size_t block_size() const { return block_.block_size(); }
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
  // Hands a block to the stream; without a stream its bytes are discarded.
  void put(const char* bytes, std::size_t count);

  std::FILE* stream_;
  Passing passing_;
  bool failed_ = false;
  io::BufferedWriter block_;
};

}  // namespace i2c::io
