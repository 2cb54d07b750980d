// Reads a capture of ours (16-bit little-endian words) in pieces of bounded size, whatever the
// file's length. A stray odd final byte is ignored, as i2c-decode ignores it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "io/input_file.h"
#include "io/piece_buffer.h"

namespace i2c::capture {

class CaptureReader {
 public:
  static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

  // Throws an io::FileError naming the file when it cannot be opened.
  explicit CaptureReader(const std::filesystem::path& file);

  std::uint64_t file_bytes() const { return file_.size(); }
  std::uint64_t samples() const { return file_.size() / 2; }

  // Calls `piece(words, count)` for consecutive pieces of `count` samples, in order, until the
  // samples are exhausted or `piece` returns false. Throws an io::FileError naming the file and
  // the byte offset when a read fails or the file ends early.
  void for_each_piece(
      const std::function<bool(const unsigned char* words, std::size_t count)>& piece);

 private:
  io::InputFile file_;
  io::PieceBuffer buffer_;
};

}  // namespace i2c::capture
