#include "platform/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace i2c::platform {
namespace {

FileIdentity identity(const struct stat& s) {
  return {static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino)};
}

}  // namespace

std::optional<FileIdentity> identity_of(std::FILE* stream) {
  struct stat s {};
  if (stream == nullptr || fstat(fileno(stream), &s) != 0) return std::nullopt;
  return identity(s);
}

bool is_regular(std::FILE* stream) {
  struct stat s {};
  return stream != nullptr && fstat(fileno(stream), &s) == 0 && S_ISREG(s.st_mode);
}

std::optional<FileIdentity> identity_of(const std::filesystem::path& name) {
  struct stat s {};
  if (stat(name.c_str(), &s) != 0) return std::nullopt;
  return identity(s);
}

std::FILE* open_emptied_unless(const char* name, const char* mode,
                               const std::optional<FileIdentity>& keep, bool& was_keep) {
  was_keep = false;
  // Not O_TRUNC: the file is emptied only once it is known not to be the one to keep.
  const int fd = open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat s {};
  if (fstat(fd, &s) != 0) {
    close(fd);
    return nullptr;
  }
  if (keep && identity(s) == *keep) {
    was_keep = true;
    close(fd);
    return nullptr;
  }
  // A device or a FIFO has nothing to empty, as O_TRUNC would not empty it either.
  if (S_ISREG(s.st_mode) && ftruncate(fd, 0) != 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* stream = fdopen(fd, std::strchr(mode, 'b') != nullptr ? "wb+" : "w+");
  if (stream == nullptr) close(fd);
  return stream;
}

}  // namespace i2c::platform
