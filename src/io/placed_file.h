// An output file written at places by several threads at once: each writer puts its bytes where
// they belong, once it knows where that is, in large writes of its own, with no thread handing
// them on in order. Only a file that has places takes this (platform/positional_write.h); the
// bytes bypass the stream's buffer and any translation of a text stream, so they must be the
// bytes as stored.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace i2c::io {

class PlacedFile {
 public:
  PlacedFile() = default;
  PlacedFile(const PlacedFile&) = delete;
  PlacedFile& operator=(const PlacedFile&) = delete;

  // Writes to the file open under `stream` from its position on, when it has places; false, with
  // nothing changed, when it takes its bytes only in order.
  bool attach(std::FILE* stream);
  bool attached() const { return stream_ != nullptr; }
  // The stream's position when attached: where the first byte goes.
  std::uint64_t start() const { return start_; }

  // Puts `bytes` at `offset`; may be called from any thread. A failure is noted (failed()).
  void write(std::uint64_t offset, std::string_view bytes);
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  // Moves the stream's position to `end`, after the last byte written, so that what is written
  // through the stream afterwards follows it.
  void finish(std::uint64_t end);

 private:
  std::FILE* stream_ = nullptr;
  std::uint64_t start_ = 0;
  std::atomic<bool> failed_{false};
};

}  // namespace i2c::io
