#include <io.h>
#include <windows.h>

#include "platform/terminal.h"

namespace i2c::platform {

// A console, not merely a character device: the null device is one of those too.
bool is_terminal(std::FILE* stream) {
  const int fd = _fileno(stream);
  if (fd < 0) return false;  // a stream the runtime started without a handle
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace i2c::platform
