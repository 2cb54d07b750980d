#include <io.h>
#include <windows.h>

#include <atomic>

#include "platform/terminal.h"

namespace i2c::platform {
namespace {

// The console's own output code page while it shows UTF-8, else 0. Read by the console control
// handler, which runs on a thread of its own.
std::atomic<UINT> g_saved_code_page{0};

void set_back() {
  const UINT saved = g_saved_code_page.exchange(0);
  if (saved != 0) SetConsoleOutputCP(saved);
}

BOOL WINAPI set_back_on_console_event(DWORD) {
  set_back();
  return FALSE;  // then the next handler, and the default ending the process
}

bool is_console(DWORD handle_id) {
  const HANDLE handle = GetStdHandle(handle_id);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

// A console, not merely a character device: the null device is one of those too.
bool is_terminal(std::FILE* stream) {
  const int fd = _fileno(stream);
  if (fd < 0) return false;  // a stream the runtime started without a handle
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

Utf8Console::Utf8Console() {
  if (!is_console(STD_OUTPUT_HANDLE) && !is_console(STD_ERROR_HANDLE)) return;
  const UINT own = GetConsoleOutputCP();
  if (own == 0 || own == CP_UTF8) return;
  static const bool handler_installed = SetConsoleCtrlHandler(set_back_on_console_event, TRUE);
  (void)handler_installed;
  if (SetConsoleOutputCP(CP_UTF8)) g_saved_code_page.store(own);
}

Utf8Console::~Utf8Console() {
  set_back();
}

}  // namespace i2c::platform
