// Which file an open stream or a name leads to, whatever links led there: the device and the
// inode (on Windows the volume serial number and the file index).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace i2c::platform {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
  }
  friend bool operator!=(const FileIdentity& a, const FileIdentity& b) { return !(a == b); }
};

// The identity of the file `stream` is open on; none when the system cannot tell.
std::optional<FileIdentity> identity_of(std::FILE* stream);
// Whether `stream` is open on a regular file (not a pipe, a console or a device).
bool is_regular(std::FILE* stream);
// The identity of the file `name` leads to, links followed; none when there is no such file.
std::optional<FileIdentity> identity_of(const std::filesystem::path& name);

// Opens `name` as fopen(name, mode) does for "w+" or "wb+" (created if missing, emptied if
// present), except that a file that is `keep` is neither emptied nor opened: then, or when the
// open fails, returns null and `was_keep` tells which. The check and the emptying are made on the
// same open file, so a link changed in between cannot lead the emptying elsewhere.
std::FILE* open_emptied_unless(const char* name, const char* mode,
                               const std::optional<FileIdentity>& keep, bool& was_keep);

}  // namespace i2c::platform
