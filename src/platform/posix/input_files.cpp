/*
 * Opens input files through stdio, then works on the descriptor beneath for the file's facts and
 * for raw reads. Failures of opening and reading come back as the text of errno.
 */
#include "platform/input_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace i2c::platform {

std::FILE* open_for_reading(const std::filesystem::path& file, bool update, std::string& error) {
  std::FILE* stream = std::fopen(file.c_str(), update ? "rb+" : "rb");
  if (stream == nullptr) error = std::strerror(errno);
  return stream;
}

OpenedFile describe(std::FILE* stream) {
  OpenedFile opened;
  struct stat facts {};
  if (fstat(fileno(stream), &facts) != 0) return opened;
  opened.regular = S_ISREG(facts.st_mode);
  opened.folder = S_ISDIR(facts.st_mode);
  // Size is filled in for regular files only; st_size of a pipe or device does not tell how much
  // there is to read.
  if (opened.regular) opened.size = static_cast<std::uint64_t>(facts.st_size);
  return opened;
}

// Goes past the stream's own buffer.
long long read_arriving(std::FILE* stream, void* to, std::size_t count, std::string& error) {
  for (;;) {
    const ssize_t got = ::read(fileno(stream), to, count);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    error = std::strerror(errno);
    return -1;
  }
}

std::string last_read_error() {
  return std::strerror(errno);
}

}  // namespace i2c::platform
