// An input file read front to back in pieces, whatever its size; its errors name it. The name
// "-" is standard input, of unknown size, named "standard input" in errors.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace i2c::io {

class StandardInput;

// What is said of a file that ends before the `size` it had when it was opened.
std::string cut_short_text(std::uint64_t size);

class InputFile {
 public:
  // What a file of unknown size (a pipe) is read as: refused, or of size 0.
  enum class SizeKnown { Needed, Optional };

  // Throws an io::FileError naming the file when it is a folder ("is a folder, not `kind`"), when
  // it cannot be opened, or when its size cannot be told and is needed.
  explicit InputFile(const std::filesystem::path& file, std::string_view kind = "a file",
                     SizeKnown size = SizeKnown::Needed);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  const std::string& name() const { return name_; }
  std::uint64_t size() const { return size_; }
  std::uint64_t offset() const { return offset_; }  // bytes read so far
  // A regular file of the size found at the open: one that can be read at any place.
  bool positioned() const { return positioned_; }

  // Reads up to `count` bytes; fewer only at the end of the file, or from standard input when
  // fewer have arrived. Throws when a read fails.
  std::size_t read(void* to, std::size_t count);
  // Reads up to `count` bytes at `offset` of a positioned file, fewer only past the size it had
  // when it was opened, without moving the position read() goes on from on POSIX systems. Any
  // number of threads may call it at once. Throws when a read fails or the file has become
  // shorter.
  std::size_t read_at(std::uint64_t offset, void* to, std::size_t count) const;

 private:
  std::string name_;
  std::FILE* stream_ = nullptr;
  StandardInput* standard_input_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t offset_ = 0;
  bool positioned_ = false;
};

}  // namespace i2c::io
