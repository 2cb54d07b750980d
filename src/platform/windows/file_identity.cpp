/*
 * Tells whether two names or streams lead to the same file, by comparing volume serial number and
 * file index instead of spelling. Names are opened briefly to get a handle, streams lend theirs,
 * and both end in identity_of_handle. open_emptied_unless uses this to open an output without
 * wiping a file that must be kept.
 */
#include "platform/file_identity.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstring>

namespace i2c::platform {
namespace {

std::optional<FileIdentity> identity_of_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
    return std::nullopt;
  }
  // The index comes in two halves: high 1 and low 2 give 0x100000002. The cast comes before the
  // shift, since a 32-bit value cannot be shifted by 32.
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<FileIdentity> identity_of_descriptor(int fd) {
  // Consoles and pipes have no file index.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
  return identity_of_handle(handle);
}

}  // namespace

std::optional<FileIdentity> identity_of(std::FILE* stream) {
  if (stream == nullptr) return std::nullopt;
  return identity_of_descriptor(_fileno(stream));
}

bool is_regular(std::FILE* stream) {
  if (stream == nullptr) return false;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
}

std::optional<FileIdentity> identity_of(const std::filesystem::path& name) {
  // No access asked for, only the file's facts; links are followed, folders open too.
  const HANDLE handle =
      CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  auto identity = identity_of_handle(handle);
  CloseHandle(handle);
  return identity;
}

// Null has two meanings: with was_keep true the name led to the file to keep, which is left as it
// was; with false, opening or emptying failed.
std::FILE* open_emptied_unless(const char* name, const char* mode,
                               const std::optional<FileIdentity>& keep, bool& was_keep) {
  was_keep = false;
  const bool binary = std::strchr(mode, 'b') != nullptr;
  // Not _O_TRUNC: the file is emptied only once it is known not to be the one to keep.
  const int fd = _open(name, _O_RDWR | _O_CREAT | _O_NOINHERIT | (binary ? _O_BINARY : _O_TEXT),
                       _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  const auto identity = identity_of_descriptor(fd);
  if (keep && identity && *identity == *keep) {
    was_keep = true;
    _close(fd);
    return nullptr;
  }
  // Without an identity, as for a console, there is nothing to cut to length, so this step is
  // passed over.
  if (identity && _chsize_s(fd, 0) != 0) {
    _close(fd);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, binary ? "wb+" : "w+");
  // Until a stream takes the descriptor over, each way out has to close it here.
  if (stream == nullptr) _close(fd);
  return stream;
}

}  // namespace i2c::platform
