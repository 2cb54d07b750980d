// A new file beside a target, made under a name of its own, for the target's content (put in its
// place once complete) or for scratch. Until it is put in place it is removed when its owner goes
// or the process is ended (Ctrl+C, a request to terminate, a closed pipe), so an interrupted run
// leaves nothing behind and an existing target as it was.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace i2c::io {

class InputFile;

class FileBeside {
 public:
  // Creates the file, named after the target with `infix` and a number ("run.vcd.part-…"), open
  // for binary writing. Throws a FileError naming the target ("cannot create `kind` beside it")
  // when no such file can be made.
  // A `private_file` may be read by its owner only (a copy of what came through a pipe).
  FileBeside(const std::filesystem::path& target, std::string_view infix, std::string_view kind,
             bool private_file = false);
  FileBeside(const FileBeside&) = delete;
  FileBeside& operator=(const FileBeside&) = delete;
  ~FileBeside() { remove(); }

  std::FILE* stream() const { return stream_; }
  const std::filesystem::path& path() const { return path_; }

  // Passes everything to the file (and to the disk when `durable`) and closes the stream, keeping
  // the file; false (with errno set) when a write failed, the sync or the close did.
  bool close(bool durable = false);
  // Opens the closed file again, to be read.
  bool reopen_for_reading();
  // The closed file opened again as an input, read through that open file from then on. Throws an
  // io::FileError when it cannot be opened.
  std::shared_ptr<InputFile> open_as_input() const;
  // Puts the closed file in the target's place, replacing it; then there is nothing to remove.
  bool put_in_place(const std::filesystem::path& target, std::string& error);
  // Makes the file, closed, the existing `original` as it is now: a second link to it (the
  // original may be replaced by a rename and this stays what it was), or where the file system
  // has no links, a copy. False when neither can be made.
  bool keep_as_it_is(const std::filesystem::path& original);
  // Closes and removes the file now.
  void remove();

 private:
  std::filesystem::path path_;
  std::FILE* stream_ = nullptr;
  int interrupt_slot_ = -1;
};

}  // namespace i2c::io
