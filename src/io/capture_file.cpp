/*
 * Holds one open capture and gives its bytes in order, at an offset, or through a view made on
 * demand. open() must succeed first; a read that fails or falls short then comes back as false,
 * not as a FileError.
 */
#include "io/capture_file.h"

#include "io/file_error.h"

namespace i2c::io {

bool CaptureFile::open(const char* name) {
  close();
  // close() has dropped the old file's view, so view() may try once more on the new file.
  view_tried_ = false;
  try {
    file_.emplace(name, "a capture", InputFile::Access::Update);
  } catch (const FileError&) {
    return false;
  }
  // A capture that is not a regular file has no length to read it by.
  length_ = file_->positioned() ? static_cast<std::int64_t>(file_->size()) : -1;
  identity_ = file_->identity();
  return true;
}

bool CaptureFile::read(unsigned char* buffer, std::size_t bytes) {
  if (!file_ || bytes == 0) return false;
  try {
    return file_->read(buffer, bytes) == bytes;
  } catch (const FileError&) {
    return false;
  }
}

bool CaptureFile::read_at(std::int64_t offset, unsigned char* buffer, std::size_t bytes) const {
  if (!file_ || offset < 0) return false;
  const InputFile::Placed got =
      file_->read_some_at(static_cast<std::uint64_t>(offset), buffer, bytes);
  return got.error.empty() && got.bytes == bytes;
}

const platform::FileView* CaptureFile::view() {
  // An attempt that fails is not repeated: view_tried_ stays set until the next open().
  if (!view_tried_ && file_ && length_ > 0) {
    view_tried_ = true;
    view_.open(file_->stream(), static_cast<std::uint64_t>(length_));
  }
  return view_.is_open() ? &view_ : nullptr;
}

}  // namespace i2c::io
