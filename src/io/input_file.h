// The one way an input is opened: by its name once, and from then on read through what was
// opened, whatever the name comes to mean meanwhile. A regular file is read at any place; anything
// else (standard input as "-", a pipe, a FIFO, /dev/stdin, /dev/fd/N, a device) is a stream, read
// front to back as its bytes arrive, its first bytes held so that they can be looked at first.
// Errors name the file ("standard input" for "-").
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/file_beside.h"
#include "platform/file_identity.h"

namespace i2c::io {

class ArrivingStream;

// Which file a name opened: two names of one file have the same identity.
using FileIdentity = platform::FileIdentity;

// A name as messages show it: UTF-8 on every platform.
std::string name_text(const std::filesystem::path& file);
// The file a name in UTF-8 names (as the command line gives it on every platform): on Windows
// converted to the wide name, never read in the ANSI code page.
std::filesystem::path path_of(std::string_view utf8);

// What is said of a file that ends before the `size` it had when it was opened.
std::string cut_short_text(std::uint64_t size);

class InputFile {
 public:
  // For update: opened to be written too, so that a file another program holds without sharing,
  // or a write-protected one, is refused (the decoder's capture).
  enum class Access { Read, Update };

  // Throws an io::FileError naming the file when it is a folder ("is a folder, not `kind`") or
  // cannot be opened.
  explicit InputFile(const std::filesystem::path& file, std::string_view kind = "a file",
                     Access access = Access::Read);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  const std::string& name() const { return name_; }
  // A regular file of the size found at the open: one that can be read at any place. Else a
  // stream, of size 0 (unknown).
  bool positioned() const { return positioned_; }
  bool is_stream() const { return !positioned_; }
  bool is_standard_input() const { return standard_input_; }
  std::uint64_t size() const { return size_; }
  std::uint64_t offset() const { return offset_; }  // bytes read so far
  // The file opened, when the system tells it.
  const std::optional<FileIdentity>& identity() const { return identity_; }

  // The first `count` bytes (fewer when the file is shorter); read() still begins with them.
  std::string_view head(std::size_t count);
  // read() starts again from the first byte. Throws for a stream read past its first bytes, which
  // cannot be had again.
  void restart();
  // Reads up to `count` bytes; fewer only at the end of the file (the size it had when it was
  // opened, or sooner when it has been cut short since), or from a stream when fewer have arrived.
  // Throws when a read fails.
  std::size_t read(void* to, std::size_t count);
  // Reads up to `count` bytes at `offset` of a positioned file, fewer only past the size it had
  // when it was opened, without moving the place read() goes on from. Any number of threads may
  // call it at once. Throws when a read fails or the file has become shorter.
  std::size_t read_at(std::uint64_t offset, void* to, std::size_t count) const;
  // As read_at, but what a read brought and why it stopped is the caller's to tell: `bytes`
  // read, then the end, or `error` (the system's text) when not empty.
  struct Placed {
    std::size_t bytes = 0;
    std::string error;
  };
  Placed read_some_at(std::uint64_t offset, void* to, std::size_t count) const;

  // The open file of a positioned input, for readers at a place of their own
  // (cores/slice_reader.h); null for a stream.
  std::FILE* stream() const { return positioned_ ? stream_ : nullptr; }

  // A stream copied whole to a file of its own in the temporary folder, for a format that must be
  // read out of order; from then on it reads as a positioned file. The copy is removed when this
  // goes, or when the run is interrupted. `why` says in errors why it was copied. Nothing for a
  // file that is positioned already.
  void spool(std::string_view why);

 private:
  void open_positioned(std::FILE* stream, std::uint64_t size);

  std::string name_;
  std::FILE* stream_ = nullptr;
  std::unique_ptr<ArrivingStream> own_stream_;
  ArrivingStream* arriving_ = nullptr;
  std::optional<FileBeside> spooled_;
  std::optional<FileIdentity> identity_;
  std::string head_;  // of a positioned file, as head() gave it
  std::uint64_t size_ = 0;
  std::uint64_t offset_ = 0;
  bool positioned_ = false;
  bool standard_input_ = false;
};

}  // namespace i2c::io
