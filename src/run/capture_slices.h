// One worker's reads of the capture: any piece of the capture's grid of pieces, the same grid a
// sequential run reads, through a stream of its own into a buffer of its own on a page boundary.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/open_file.h"
#include "io/piece_buffer.h"

namespace i2c {

class PieceReader {
 public:
  virtual ~PieceReader() = default;
  // Reads piece `index` (bytes index * piece size on) with one read request; false when it
  // cannot be read whole.
  virtual bool read(std::int64_t index) = 0;
  // The piece last read.
  virtual const unsigned char* bytes() const = 0;
  virtual std::size_t size() const = 0;
};

class CaptureSlices final : public PieceReader {
 public:
  // The capture as its length was found when the run opened it, read in pieces of `piece_bytes`
  // (even).
  CaptureSlices(std::int64_t length, std::size_t piece_bytes)
      : length_(length), piece_bytes_(piece_bytes) {}

  // Opens the capture for reading and gets the buffer; false when either cannot be had.
  bool open();

  bool read(std::int64_t index) override;
  const unsigned char* bytes() const override { return buffer_.piece(); }
  std::size_t size() const override { return size_; }

 private:
  std::int64_t length_;
  std::size_t piece_bytes_;
  OpenFile file_;
  io::PieceBuffer buffer_;
  std::size_t size_ = 0;
  std::int64_t next_ = -1;  // the piece the stream's position is at
};

}  // namespace i2c
