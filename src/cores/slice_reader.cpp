/*
 * Turns a slice index into a byte range cut off at the file's length, then brings it in by a
 * positional read into the worker's buffer or through a view of the file. Both sample readers give
 * a count of 0 unless the whole range arrived. The state shared between workers here is an atomic
 * count of viewed slices.
 */
#include "cores/slice_reader.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/positional_read.h"

namespace i2c::cores {
namespace {

std::atomic<std::uint64_t> viewed_count{0};

}  // namespace

std::uint64_t viewed_slices() {
  return viewed_count.load();
}

// With length 10 and slices of 4, index 2 reads 2 bytes from 8; index 3 starts at 12 and gets an
// empty result.
SliceBytes SliceReader::read(std::int64_t index) {
  const std::uint64_t from = static_cast<std::uint64_t>(index) * slice_bytes_;
  if (index < 0 || from >= length_) return read_at(length_, 0);
  return read_at(from,
                 static_cast<std::size_t>(std::min<std::uint64_t>(length_ - from, slice_bytes_)));
}

SliceBytes SliceReader::read_at(std::uint64_t offset, std::size_t bytes) {
  SliceBytes r;
  r.bytes = buffer_.piece();
  r.wanted = std::min(bytes, slice_bytes_);
  // No request is made, and whole() holds since size and wanted are both 0.
  if (r.wanted == 0) return r;
  const platform::PlacedRead got =
      platform::read_some_at(stream_, offset, buffer_.piece(), r.wanted);
  r.size = got.bytes;
  r.error = got.error;
  if (got.error != 0) r.why = platform::read_error_text(got);
  return r;
}

SliceWords WordSlices::read(std::int64_t index) {
  const SliceBytes got = reader_.read(index);
  SliceWords r;
  r.words = got.bytes;
  r.whole = got.whole();
  r.count = r.whole ? got.size / 2 : 0;  // as a read in order, which takes a slice whole or not
  return r;
}

SliceWords ViewedWordSlices::read(std::int64_t index) {
  // Zeroing what is held keeps the destructor from letting go of the same range again when this
  // index lies outside the file.
  view_.let_go(std::exchange(held_, 0), std::exchange(held_bytes_, 0));
  SliceWords r;
  const std::uint64_t from = static_cast<std::uint64_t>(index) * slice_bytes_;
  if (index < 0 || from >= view_.length()) return r;
  const auto wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(view_.length() - from, slice_bytes_));
  const platform::PlacedRead got = view_.bring_in(from, wanted);
  // Recorded even when the read fell short, so the range is still let go.
  held_ = from;
  held_bytes_ = wanted;
  viewed_count.fetch_add(1, std::memory_order_relaxed);
  r.whole = got.error == 0 && got.bytes == wanted;
  r.words = view_.bytes() + from;
  r.count = r.whole ? wanted / 2 : 0;  // as a read in order, which takes a slice whole or not
  return r;
}

}  // namespace i2c::cores
