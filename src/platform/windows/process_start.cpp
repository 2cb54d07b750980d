#include "platform/process_start.h"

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
};

bool has_handle(DWORD handle_id) {
  const HANDLE handle = GetStdHandle(handle_id);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Closing or asking about a descriptor that is not open counts as an invalid parameter, which
// would end the process; here it is only a failure.
void carry_on(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, std::uintptr_t) {}

}  // namespace

void open_missing_standard_streams() {
  const StandardStream streams[] = {{STD_INPUT_HANDLE, 0, stdin, "r"},
                                    {STD_OUTPUT_HANDLE, 1, stdout, "w"},
                                    {STD_ERROR_HANDLE, 2, stderr, "w"}};
  const _invalid_parameter_handler previous = _set_invalid_parameter_handler(carry_on);
  // In order, so that each descriptor opened is the lowest free one, the standard number.
  for (const auto& s : streams) {
    if (has_handle(s.handle_id)) continue;
    // The C stream and a descriptor of its own on NUL, in text mode as a console is.
    if (std::freopen("NUL", s.mode, s.stream) == nullptr) continue;
    const int fd = _fileno(s.stream);
    if (fd != s.fd && fd >= 0) _dup2(fd, s.fd);
    const intptr_t handle = _get_osfhandle(s.fd);
    if (handle != -1 && handle != -2) SetStdHandle(s.handle_id, reinterpret_cast<HANDLE>(handle));
  }
  _set_invalid_parameter_handler(previous);
}

// Writes to a pipe whose reader has gone, or past a quota, fail with an error here; nothing ends
// the process.
void make_failed_writes_return_errors() {}

}  // namespace i2c::platform
