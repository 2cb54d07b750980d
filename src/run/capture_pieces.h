// The capture read in pieces of bounded size into buffers that are reused, so memory stays small
// whatever the capture's size. While the decoder works on one piece, a reader thread reads the
// next one into the second buffer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "run/capture_file.h"

namespace i2c {

class CapturePieces {
 public:
  explicit CapturePieces(CaptureFile& file) : file_(file) {}
  CapturePieces(const CapturePieces&) = delete;
  CapturePieces& operator=(const CapturePieces&) = delete;
  ~CapturePieces() { stop_reading(); }

  // Gets the buffers for the opened capture, read in pieces of at most `piece_limit` bytes, which
  // is rounded down to even so that no sample is split between two pieces. False when the
  // capture is empty or its length unknown, or when the memory cannot be had.
  bool obtain_buffers(std::size_t piece_limit, bool read_ahead);
  // Reads the first piece, with one read request.
  bool read_first();

  const unsigned char* bytes() const { return buffers_[index_ % 2].get(); }
  std::size_t size() const { return piece_size(index_); }

  // Moves on to the next piece; false at the end of the capture, or when the capture could not
  // be read to its end (read_failed() then tells).
  bool next();
  bool read_failed() const { return read_failed_; }
  // Ends the reading ahead; the capture may then be closed.
  void stop_reading();

 private:
  std::size_t piece_size(std::int64_t index) const;
  void read_ahead();

  CaptureFile& file_;
  std::int64_t length_ = 0;
  std::size_t limit_ = 0;
  std::int64_t pieces_ = 0;  // in the whole capture
  std::unique_ptr<unsigned char[]> buffers_[2];
  std::int64_t index_ = 0;  // of the piece at hand, which is in buffers_[index_ % 2]
  bool read_failed_ = false;

  // Shared with the reader thread, which reads piece i into buffers_[i % 2] once the decoder is
  // done with piece i - 2.
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t released_ = 0;  // pieces the decoder is done with
  std::int64_t read_ = 0;      // pieces read whole, from the first one on
  bool reader_failed_ = false;
  bool stop_ = false;
};

}  // namespace i2c
