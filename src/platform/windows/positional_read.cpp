#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/positional_read.h"
#include "platform/windows/system_error.h"

namespace i2c::platform {

// ReadFile with the offset in an OVERLAPPED on a handle opened without FILE_FLAG_OVERLAPPED reads
// there and waits for the bytes; it also moves the handle's position (see the header).
PlacedRead read_some_at(std::FILE* stream, std::uint64_t offset, unsigned char* buffer,
                        std::size_t bytes) {
  PlacedRead r;
  const intptr_t os_handle = _get_osfhandle(_fileno(stream));
  if (os_handle == -1) {
    r.error = EBADF;
    return r;
  }
  const auto file = reinterpret_cast<HANDLE>(os_handle);
  constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;  // a DWORD counts the bytes
  while (r.bytes != bytes) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const auto ask = static_cast<DWORD>(std::min(bytes - r.bytes, kMostAtOnce));
    // Past the end the call fails with ERROR_HANDLE_EOF; at it, it may bring no bytes instead.
    if (!ReadFile(file, buffer + r.bytes, ask, &got, &at)) {
      const DWORD why = GetLastError();
      if (why == ERROR_HANDLE_EOF) return r;
      r.system_error = why;
      r.error = why == ERROR_ACCESS_DENIED || why == ERROR_LOCK_VIOLATION ? EACCES : EIO;
      return r;
    }
    if (got == 0) return r;
    r.bytes += got;
    offset += got;
  }
  return r;
}

std::string read_error_text(const PlacedRead& read) {
  if (read.system_error == 0) return std::strerror(read.error);
  return system_error_text(static_cast<unsigned long>(read.system_error));
}

}  // namespace i2c::platform
