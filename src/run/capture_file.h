// The capture file "tmp_ravu.bin": little-endian 16-bit samples, no header. It is opened for
// update although it is never written, so a capture another program holds without sharing, or a
// write-protected one, cannot be read either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace i2c {

class CaptureFile {
 public:
  CaptureFile() = default;
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;
  ~CaptureFile() { close(); }

  // Opens the file and finds its length.
  bool open();
  std::int64_t length() const { return length_; }

  // Reads the next `bytes` bytes into `buffer` with one read request of one item. An empty
  // request never succeeds, so neither does reading an empty file.
  bool read(unsigned char* buffer, std::size_t bytes);
  void close();

 private:
  std::FILE* stream_ = nullptr;
  std::int64_t length_ = -1;
};

}  // namespace i2c
