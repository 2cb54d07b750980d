// An output file that appears under its name only when it is complete: it is written to a new
// file beside the target and renamed over it by `commit`. Destroyed without a commit (an error
// was thrown) or interrupted (Ctrl+C), it leaves nothing behind and an existing target as it was.
// The name "-" is standard output, written as it comes (a pipe cannot be put in place).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "io/file_beside.h"

namespace i2c::io {

class OutputFile {
 public:
  // Throws an io::RequestError for an empty name, an io::FileError naming `target` when the file
  // beside it cannot be created.
  explicit OutputFile(std::filesystem::path target);

  // Passed on at once, unbuffered, as callers write whole blocks; throws when they cannot be
  // stored.
  void write(const void* bytes, std::size_t count);
  void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
  // Flushes, closes and renames into place; throws an io::FileError naming the target on failure.
  void commit();

  const std::filesystem::path& target() const { return target_; }

 private:
  [[noreturn]] void fail(const std::string& what);

  std::filesystem::path target_;
  std::optional<FileBeside> file_;  // until committed or failed
  bool standard_output_ = false;
  bool closed_ = false;
};

inline bool is_standard_output(const std::filesystem::path& target) {
  return target.native().size() == 1 && target.native()[0] == '-';
}

// True when both names lead to the same existing file (through links or other spellings).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace i2c::io
