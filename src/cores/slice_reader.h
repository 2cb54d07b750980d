// One worker's reads of an opened file in slices: any slice of the file's grid, at its own place
// in the file, into a buffer of the worker's own on a page boundary. Every worker reads through
// the file that was opened, not by its name again, so all read the file that was checked even
// when another file takes its name meanwhile; and no read moves a position the others share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "io/piece_buffer.h"
#include "platform/file_view.h"

namespace i2c::cores {

// What a read of a slice brought: `size` of the `wanted` bytes, then the end of the file, or a
// failure when `error` (an errno value) is not 0, `why` then saying it in the system's words.
struct SliceBytes {
  const unsigned char* bytes = nullptr;
  std::size_t size = 0;
  std::size_t wanted = 0;
  int error = 0;
  std::string why;
  bool whole() const { return size == wanted && error == 0; }
};

class SliceReader {
 public:
  // Slices of `slice_bytes` of the file open under `stream`, `length` bytes long when it was
  // opened; the stream must stay open while this reads.
  SliceReader(std::FILE* stream, std::uint64_t length, std::size_t slice_bytes)
      : stream_(stream), length_(length), slice_bytes_(slice_bytes) {}

  // Gets the buffer; false when the memory cannot be had.
  bool obtain_buffer() { return buffer_.obtain(slice_bytes_); }

  std::size_t slice_bytes() const { return slice_bytes_; }
  // Slices of the file's length.
  std::int64_t slices() const {
    return length_ == 0 ? 0 : static_cast<std::int64_t>((length_ - 1) / slice_bytes_ + 1);
  }

  // Slice `index` (bytes from index * slice_bytes, the last one shorter), with one read request.
  SliceBytes read(std::int64_t index);
  // Any `bytes` bytes (at most slice_bytes) from `offset`.
  SliceBytes read_at(std::uint64_t offset, std::size_t bytes);

 private:
  std::FILE* stream_;
  std::uint64_t length_;
  std::size_t slice_bytes_;
  io::PieceBuffer buffer_;
};

// Slices of whole samples: `bytes` rounded down to even, and at least one sample.
constexpr std::size_t even_slice_bytes(std::size_t bytes) {
  return bytes < 2 ? 2 : bytes & ~std::size_t{1};
}

// A slice's samples as the decoder takes them: little-endian words, SCL in bit 0, SDA in bit 1.
struct SliceWords {
  const unsigned char* words = nullptr;
  std::size_t count = 0;
  bool whole = true;         // false: the capture ends or fails right after these samples
  std::exception_ptr error;  // when it fails, what the reader says; null when it just ends
};

// One worker's reads of the slices of a grid of samples (cut_schedule.h).
class SliceSource {
 public:
  virtual ~SliceSource() = default;
  // Slice `index`; the words stay valid until the next read. May throw.
  virtual SliceWords read(std::int64_t index) = 0;
};

// A file of 16-bit sample words read in slices: a slice that comes short, or whose read fails,
// is not whole and says nothing more.
class WordSlices final : public SliceSource {
 public:
  WordSlices(std::FILE* stream, std::uint64_t length, std::size_t slice_bytes)
      : reader_(stream, length, even_slice_bytes(slice_bytes)) {}
  bool obtain_buffer() { return reader_.obtain_buffer(); }
  SliceWords read(std::int64_t index) override;

 private:
  SliceReader reader_;
};

// The same words read in place, through a view of the file: nothing is copied, and the pages of
// the slice read before leave the process's memory at the next read. As with WordSlices, a slice
// that comes short, or cannot be read, is not whole.
class ViewedWordSlices final : public SliceSource {
 public:
  ViewedWordSlices(const platform::FileView& view, std::size_t slice_bytes)
      : view_(view), slice_bytes_(even_slice_bytes(slice_bytes)) {}
  ViewedWordSlices(const ViewedWordSlices&) = delete;
  ViewedWordSlices& operator=(const ViewedWordSlices&) = delete;
  ~ViewedWordSlices() override { view_.let_go(held_, held_bytes_); }
  SliceWords read(std::int64_t index) override;

 private:
  const platform::FileView& view_;
  std::size_t slice_bytes_;
  std::uint64_t held_ = 0;  // the slice read last
  std::size_t held_bytes_ = 0;
};

// Slices read through a view since the program started: tests read it to know that the path they
// hold to the reads' answer was taken.
std::uint64_t viewed_slices();

}  // namespace i2c::cores
