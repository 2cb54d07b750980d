#include "platform/process_start.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace i2c::platform {
namespace {

struct StandardStream {
  DWORD handle_id;
  int fd;
  std::FILE* stream;
  const char* mode;
  int flags;
};

bool has_handle(DWORD handle_id) {
  const HANDLE handle = GetStdHandle(handle_id);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Closing or asking about a descriptor that is not open counts as an invalid parameter, which
// would end the process; here it is only a failure.
void carry_on(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, std::uintptr_t) {}

// NUL as the standard handle and as the C runtime's descriptor `s.fd`, which the runtime has
// marked as having no handle.
void fill(const StandardStream& s) {
  const HANDLE nul =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (nul == INVALID_HANDLE_VALUE) return;
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(nul), s.flags);
  if (fd < 0) {
    CloseHandle(nul);
    return;
  }
  if (fd != s.fd) {
    _dup2(fd, s.fd);
    _close(fd);
  }
  const std::intptr_t handle = _get_osfhandle(s.fd);
  if (handle != -1 && handle != -2) SetStdHandle(s.handle_id, reinterpret_cast<HANDLE>(handle));
  // A C stream the runtime left without a descriptor gets one of its own on NUL (where the
  // runtime allows it to be reopened); one that has its descriptor follows it.
  if (_fileno(s.stream) < 0) std::freopen("NUL", s.mode, s.stream);
}

}  // namespace

void open_missing_standard_streams() {
  const StandardStream streams[] = {{STD_INPUT_HANDLE, 0, stdin, "r", _O_RDONLY | _O_TEXT},
                                    {STD_OUTPUT_HANDLE, 1, stdout, "w", _O_WRONLY | _O_TEXT},
                                    {STD_ERROR_HANDLE, 2, stderr, "w", _O_WRONLY | _O_TEXT}};
  const _invalid_parameter_handler previous = _set_invalid_parameter_handler(carry_on);
  for (const auto& s : streams) {
    if (!has_handle(s.handle_id)) fill(s);
  }
  _set_invalid_parameter_handler(previous);
}

// Writes to a pipe whose reader has gone, or past a quota, fail with an error here; nothing ends
// the process.
void make_failed_writes_return_errors() {}

}  // namespace i2c::platform
