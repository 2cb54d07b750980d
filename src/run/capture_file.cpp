/*
 * Opens, measures and reads the capture through one C stream; close() nulls it, so a second close
 * does nothing and a later read fails.
 */
#include "run/capture_file.h"

#include "platform/file_size.h"

namespace i2c {

bool CaptureFile::open() {
  stream_ = std::fopen("tmp_ravu.bin", "rb+");
  if (stream_ == nullptr) return false;
  // A length that cannot be found is kept as -1 and does not fail the opening.
  length_ = platform::stream_length(stream_);
  return true;
}

bool CaptureFile::read(unsigned char* buffer, std::size_t bytes) {
  return stream_ != nullptr && bytes != 0 && std::fread(buffer, bytes, 1, stream_) == 1;
}

void CaptureFile::close() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
}

}  // namespace i2c
