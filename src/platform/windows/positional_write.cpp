#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "platform/positional_write.h"

namespace i2c::platform {

// Only files on a disk have places; the stream's mode (appending or not) is not known here, so
// only streams that this program opened for writing from their start are given.
bool can_write_at(std::FILE* stream, std::uint64_t& position) {
  if (std::fflush(stream) != 0) return false;
  const intptr_t os_handle = _get_osfhandle(_fileno(stream));
  if (os_handle == -1 || GetFileType(reinterpret_cast<HANDLE>(os_handle)) != FILE_TYPE_DISK) {
    return false;
  }
  const __int64 at = _lseeki64(_fileno(stream), 0, SEEK_CUR);
  if (at < 0) return false;
  position = static_cast<std::uint64_t>(at);
  return true;
}

// WriteFile with the offset in an OVERLAPPED on a handle opened without FILE_FLAG_OVERLAPPED
// writes there and waits for the bytes; it also moves the handle's position.
bool write_at(std::FILE* stream, std::uint64_t offset, const void* bytes, std::size_t count) {
  const intptr_t os_handle = _get_osfhandle(_fileno(stream));
  if (os_handle == -1) return false;
  const auto file = reinterpret_cast<HANDLE>(os_handle);
  const auto* from = static_cast<const unsigned char*>(bytes);
  constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;  // a DWORD counts the bytes
  while (count != 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD put = 0;
    const auto ask = static_cast<DWORD>(std::min(count, kMostAtOnce));
    if (!WriteFile(file, from, ask, &put, &at) || put == 0) return false;
    from += put;
    count -= put;
    offset += put;
  }
  return true;
}

bool move_to(std::FILE* stream, std::uint64_t offset) {
  return _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}

}  // namespace i2c::platform
