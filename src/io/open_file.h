// A C stream with a single owner: it is closed exactly once, by close() or when the owner goes.
#pragma once

#include <cstdio>
#include <optional>

#include "platform/file_identity.h"

namespace i2c::io {

class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { close(); }

  bool open(const char* name, const char* mode) {
    close();
    stream_ = std::fopen(name, mode);
    return stream_ != nullptr;
  }
  // Creates or empties `name` as mode "w+" or "wb+" does, unless it is the file `keep` (an input
  // reached through a link): that one is left as it is, and the open fails.
  bool create_unless(const char* name, const char* mode,
                     const std::optional<platform::FileIdentity>& keep) {
    close();
    bool was_keep = false;
    stream_ = platform::open_emptied_unless(name, mode, keep, was_keep);
    return stream_ != nullptr;
  }
  std::FILE* get() const { return stream_; }
  bool is_open() const { return stream_ != nullptr; }

  // True when the stream held no error and the close passed everything on. A buffered stream
  // shows a failed write only when its buffer is passed to the file, possibly at this close.
  bool close() {
    if (stream_ == nullptr) return true;
    const bool clean = std::ferror(stream_) == 0;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    return clean && closed;
  }

 private:
  std::FILE* stream_ = nullptr;
};

}  // namespace i2c::io
