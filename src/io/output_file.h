// An output file that appears under its name only when it is complete: it is written to a new
// file beside the target and renamed over it by `commit`. Destroyed without a commit (an error
// was thrown) or interrupted (Ctrl+C), it leaves nothing behind and an existing target as it was.
// A symbolic link is followed and its target replaced, the link staying. What is not a regular
// file (a device such as /dev/null, a FIFO, a socket) is written in place, in order, as nothing
// can be renamed over it; "-" is standard output.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "io/file_beside.h"

namespace i2c::io {

// The name "-": standard output.
inline bool is_standard_output(const std::filesystem::path& target) {
  return target.native().size() == 1 && target.native()[0] == '-';
}

class OutputFile {
 public:
  // Throws an io::RequestError for an empty name, an io::FileError naming `target` when the file
  // beside it cannot be created or the file in place cannot be opened.
  explicit OutputFile(std::filesystem::path target);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Passed on at once, unbuffered, as callers write whole blocks; throws when they cannot be
  // stored.
  void write(const void* bytes, std::size_t count);
  void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
  // Passes everything on and closes the file, so that only the rename is left; throws an
  // io::FileError naming the target when something could not be stored. Outputs that belong
  // together are all finished before any is committed, so a failure replaces none of them; those
  // `durable` are on the disk before their renames.
  void finish(bool durable = false);
  // Finishes the file if need be and renames it into place; throws an io::FileError naming the
  // target on failure.
  void commit();

  // Commits outputs that belong together (null ones left out), all or none as far as the
  // system allows: each is finished and checked first, what stands at each place kept aside, and
  // then they are renamed into place in a row. When one cannot be put in place, those before it
  // are put back as they were (a new one removed), and the error thrown names that file and says
  // whether the others were put back.
  static void commit_together(std::initializer_list<OutputFile*> outputs);

  const std::filesystem::path& target() const { return target_; }
  bool is_standard_output() const { return io::is_standard_output(target_); }

 private:
  [[noreturn]] void fail(const std::string& what);

  std::filesystem::path target_;    // as given, for messages
  std::filesystem::path place_;     // where it is written: links followed
  std::optional<FileBeside> file_;  // until committed or failed
  std::FILE* in_place_ = nullptr;   // a device, FIFO, socket or standard output
  bool finished_ = false;
  bool failed_ = false;
};

// True when both names lead to the same existing file (through links or other spellings).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// True when writing both names would write one file: the same existing file, or one place however
// it is spelled ("m.bin", "./m.bin", "sub/../m.bin", a link to it), whether or not it exists yet.
bool same_place(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace i2c::io
