// One worker's reads of the capture: any piece of the capture's grid of pieces, the same grid a
// sequential run reads, into a buffer of its own on a page boundary. Every worker reads through
// the file the run opened, not by its name again, so all read the capture the run checked even
// when another file takes its name meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/capture_file.h"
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
  // The capture as the run opened it, of the length found then, read in pieces of
  // `piece_bytes` (even). The capture stays open for as long as this reader reads.
  CaptureSlices(const io::CaptureFile& capture, std::int64_t length, std::size_t piece_bytes)
      : capture_(capture), length_(length), piece_bytes_(piece_bytes) {}

  // Gets the buffer; false when the memory cannot be had.
  bool obtain_buffer() { return buffer_.obtain(piece_bytes_); }

  bool read(std::int64_t index) override;
  const unsigned char* bytes() const override { return buffer_.piece(); }
  std::size_t size() const override { return size_; }

 private:
  const io::CaptureFile& capture_;
  std::int64_t length_;
  std::size_t piece_bytes_;
  io::PieceBuffer buffer_;
  std::size_t size_ = 0;
};

}  // namespace i2c
