// The capture file: little-endian 16-bit samples, no header. It is opened for
// update although it is never written, so a capture another program holds without sharing, or a
// write-protected one, cannot be read either. Another program may cut it short while it is
// decoded, which must end in a message, not in a fault: it is read, or, by the workers of a large
// capture, viewed in place through a view that turns such a cut into a short read
// (platform/file_view.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "io/input_file.h"
#include "platform/file_view.h"

namespace i2c::io {

class CaptureFile {
 public:
  // Opens the file and finds its length.
  bool open(const char* name);
  std::int64_t length() const { return length_; }
  // The file opened, so that no output is opened on it through a link.
  const std::optional<platform::FileIdentity>& identity() const { return identity_; }

  // Reads the next `bytes` bytes into `buffer` with one read request of one item. An empty
  // request never succeeds, so neither does reading an empty file.
  bool read(unsigned char* buffer, std::size_t bytes);
  // Reads `bytes` bytes from `offset` through the file opened, whatever its name has come to
  // since, and without its position: threads may read this way at once. False unless every
  // byte was read.
  bool read_at(std::int64_t offset, unsigned char* buffer, std::size_t bytes) const;
  // The stream opened, for the workers' reads at a place (cores/slice_reader.h).
  std::FILE* stream() const { return file_ ? file_->stream() : nullptr; }
  // A view of the whole capture for the workers, opened at the first call; null where the file
  // cannot be viewed, and then read.
  const platform::FileView* view();
  void close() {
    view_.close();
    file_.reset();
  }

 private:
  std::optional<InputFile> file_;
  std::int64_t length_ = -1;
  std::optional<platform::FileIdentity> identity_;
  platform::FileView view_;
  bool view_tried_ = false;
};

}  // namespace i2c::io
