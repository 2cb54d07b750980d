#include "capture/capture_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "io/file_error.h"

namespace i2c::capture {

CaptureReader::CaptureReader(const std::filesystem::path& file) : file_(file) {
  std::error_code error;
  if (std::filesystem::is_directory(file_, error)) {
    throw io::FileError(file_.string(), "", "is a folder, not a capture file");
  }
  stream_ = std::fopen(file_.string().c_str(), "rb");
  if (stream_ == nullptr) {
    throw io::FileError(file_.string(), "", std::string("cannot open: ") + std::strerror(errno));
  }
  const auto size = std::filesystem::file_size(file_, error);
  if (error) {
    std::fclose(stream_);
    throw io::FileError(file_.string(), "", "cannot tell its size: " + error.message());
  }
  file_bytes_ = size;
  buffer_.reset(new unsigned char[kPieceBytes]);
}

CaptureReader::~CaptureReader() {
  if (stream_ != nullptr) std::fclose(stream_);
}

void CaptureReader::for_each_piece(
    const std::function<bool(const unsigned char* words, std::size_t count)>& piece) {
  const std::uint64_t whole = samples() * 2;
  std::uint64_t done = 0;
  while (done < whole) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(whole - done, kPieceBytes));
    const std::size_t got = std::fread(buffer_.get(), 1, want, stream_);
    if (got != want) {
      const std::string why = std::ferror(stream_) != 0
                                  ? std::string("read failed: ") + std::strerror(errno)
                                  : std::string("the file ended early");
      throw io::FileError(file_.string(), io::at_byte(done + got), why);
    }
    done += got;
    if (!piece(buffer_.get(), got / 2)) return;
  }
}

}  // namespace i2c::capture
