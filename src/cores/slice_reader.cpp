#include "cores/slice_reader.h"

#include <algorithm>

#include "platform/positional_read.h"

namespace i2c::cores {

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

}  // namespace i2c::cores
