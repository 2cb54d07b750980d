// A fresh folder for one test, removed afterwards, and file helpers for it.
#pragma once

#include <filesystem>
#include <string>

namespace i2c::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Makes the folder the current directory for as long as it lives.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

void write_file(const std::filesystem::path& file, const std::string& bytes);
std::string read_file(const std::filesystem::path& file);
// Everything written to the stream so far.
std::string read_stream(std::FILE* stream);
// The bytes a text written to the control file is stored as: every line feed as CR LF.
std::string with_crlf(const std::string& text);
// The text with every line feed as a CR alone, as old Mac programs end lines.
std::string with_cr(const std::string& text);
// Whether this process can open the file for writing, as write protection would stop.
bool can_write(const std::filesystem::path& file);

}  // namespace i2c::testing
