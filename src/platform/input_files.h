// Files opened to be read, by the one function that opens them: by name as the platform spells
// names (wide on Windows, so any name a user types can be opened), and then told apart by what
// the opened file is, never by its name again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace i2c::platform {

// Opens `file` for binary reading, or for update (read and write) when `update` is set. Returns
// null, with `error` saying why, on failure.
std::FILE* open_for_reading(const std::filesystem::path& file, bool update, std::string& error);

// What an open file is (platform/file_identity.h tells which file it is).
struct OpenedFile {
  bool regular = false;    // a regular file, of `size` bytes, that can be read at any place
  bool folder = false;     // a folder, which has no bytes to read
  std::uint64_t size = 0;  // of a regular file
};
OpenedFile describe(std::FILE* stream);

// Reads up to `count` bytes of a stream (a pipe, a FIFO, a device) as they arrive, fewer whenever
// it holds fewer, none only at its end; -1 on an error, `error` saying which.
long long read_arriving(std::FILE* stream, void* to, std::size_t count, std::string& error);

// The text of the last failure of a read through the platform's own calls (errno on POSIX,
// GetLastError on Windows).
std::string last_read_error();

}  // namespace i2c::platform
