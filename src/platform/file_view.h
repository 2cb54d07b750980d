// A read-only view of an open file's bytes in memory, for workers that decode a large capture in
// place instead of copying every slice of it into a buffer of their own.
//
// Another program may cut the file short while it is viewed. A page that went with it would end
// the process with SIGBUS at its first touch, so a stretch is brought in before it is read: a page
// that is no longer there then makes a short read, as reading the file would. A page lost between
// that and its reading is read as zeros instead, and the view is no longer intact, for the run to
// say that the capture could not be read whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/positional_read.h"

namespace i2c::platform {

class FileView {
 public:
  FileView() = default;
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;
  ~FileView() { close(); }

  // Views the first `length` bytes of the file open under `stream`, which must stay open while
  // viewed. False, with nothing viewed, where the system or the file does not allow it (a file
  // system without mappings, too many views at once, Windows): the caller reads the file then.
  bool open(std::FILE* stream, std::uint64_t length);
  void close();
  bool is_open() const { return bytes_ != nullptr; }

  const unsigned char* bytes() const { return bytes_; }
  std::uint64_t length() const { return length_; }

  // Brings in the `count` bytes from `offset`: all of them, or fewer when the file ends sooner
  // now, or an error when they cannot be read. Threads may bring in stretches at once.
  PlacedRead bring_in(std::uint64_t offset, std::size_t count) const;
  // The stretch will not be read again soon: its pages leave this process's memory, not the
  // system's cache, so that what the process holds stays bounded whatever the file's size.
  void let_go(std::uint64_t offset, std::size_t count) const;

  // The memory a stretch of `count` bytes takes while it is brought in: the system may map whole
  // large pages of its cache (2 MiB) around it.
  static std::size_t held_bytes(std::size_t count) {
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    return (count + kLargePage - 1) / kLargePage * kLargePage;
  }

  // No page was lost while viewed, and the file still holds every byte of the view. A file cut
  // short after a stretch was brought in reads as zeros past the cut, with no fault when the cut
  // falls inside a page: so a view that is not intact may have been read wrongly.
  bool intact() const;

 private:
  const unsigned char* bytes_ = nullptr;
  std::uint64_t length_ = 0;
  std::size_t mapped_ = 0;  // the view's bytes, whole pages
  int slot_ = -1;           // in the table the fault handler looks in
  int descriptor_ = -1;
};

}  // namespace i2c::platform
