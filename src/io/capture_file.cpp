#include "io/capture_file.h"

#include "platform/file_identity.h"
#include "platform/file_size.h"
#include "platform/positional_read.h"

namespace i2c::io {

bool CaptureFile::open(const char* name) {
  if (!file_.open(name, "rb+")) return false;
  length_ = platform::stream_length(file_.get());
  identity_ = platform::identity_of(file_.get());
  return true;
}

bool CaptureFile::read(unsigned char* buffer, std::size_t bytes) {
  return file_.is_open() && bytes != 0 && std::fread(buffer, bytes, 1, file_.get()) == 1;
}

bool CaptureFile::read_at(std::int64_t offset, unsigned char* buffer, std::size_t bytes) const {
  return file_.is_open() && offset >= 0 &&
         platform::read_at(file_.get(), static_cast<std::uint64_t>(offset), buffer, bytes);
}

}  // namespace i2c::io
