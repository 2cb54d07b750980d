// The capture read in pieces of bounded size into one buffer that is reused, so memory stays
// small whatever the capture's size. (Reading the next piece on a second thread while this one is
// decoded was measured not to pay: the decoder, not the read, sets the pace.)
#pragma once

#include <cstddef>
#include <cstdint>
#include "io/capture_file.h"
#include "io/piece_buffer.h"

namespace i2c::io {

class CapturePieces {
 public:
  explicit CapturePieces(CaptureFile& file) : file_(file) {}

  // Gets the buffer for the opened capture, read in pieces of at most `piece_limit` bytes, which
  // is rounded down to even so that no sample is split between two pieces. False when the
  // capture is empty or its length unknown, or when the memory cannot be had.
  bool obtain_buffer(std::size_t piece_limit);
  // Reads the first piece, with one read request: a capture that fits one piece is read whole.
  bool read_first() { return read(0); }

  const unsigned char* bytes() const { return buffer_.piece(); }
  std::size_t size() const { return piece_size(index_); }

  // Reads the next piece in the place of this one; false at the end of the capture, or when the
  // capture could not be read to its end (read_failed() then tells).
  bool next();
  bool read_failed() const { return read_failed_; }

 private:
  std::size_t piece_size(std::int64_t index) const;
  bool read(std::int64_t index);

  CaptureFile& file_;
  std::int64_t length_ = 0;
  std::size_t limit_ = 0;
  std::int64_t pieces_ = 0;  // in the whole capture
  io::PieceBuffer buffer_;
  std::int64_t index_ = 0;  // of the piece in the buffer
  bool read_failed_ = false;
};

}  // namespace i2c::io
