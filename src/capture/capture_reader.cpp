/*
 * Hands a capture file to a callback in pieces read into one reused buffer, so a callback that
 * needs the words later must copy them.
 */
#include "capture/capture_reader.h"

#include <algorithm>
#include <new>
#include <string>

#include "io/file_error.h"

namespace i2c::capture {

CaptureReader::CaptureReader(const std::filesystem::path& file) : file_(file, "a capture file") {
  if (!buffer_.obtain(kPieceBytes)) throw std::bad_alloc();
}

void CaptureReader::for_each_piece(
    const std::function<bool(const unsigned char* words, std::size_t count)>& piece) {
  // Whole samples only: a file of 7 bytes gives 6 here. The piece size is even too, so no word is
  // split.
  const std::uint64_t whole = samples() * 2;
  std::uint64_t done = 0;
  while (done < whole) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(whole - done, kPieceBytes));
    const std::size_t got = file_.read(buffer_.piece(), want);
    if (got != want)
      throw io::FileError(file_.name(), io::at_byte(done + got), "the file ended early");
    done += got;
    if (!piece(buffer_.piece(), got / 2)) return;
  }
}

}  // namespace i2c::capture
