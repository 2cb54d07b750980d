#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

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

// The stream's bytes reach the console as written: in text mode the C runtime would read them in
// its locale's code page and pass the console other characters, and unbuffered it may write them
// one by one, which the console cannot join into a character of several bytes. The buffer is
// passed on by every flush, and at the latest as the program ends.
void pass_bytes_whole(std::FILE* stream) {
  _setmode(_fileno(stream), _O_BINARY);
  std::setvbuf(stream, nullptr, _IOFBF, 1 << 14);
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
  const bool out = is_console(STD_OUTPUT_HANDLE);
  const bool err = is_console(STD_ERROR_HANDLE);
  if (!out && !err) return;
  const UINT own = GetConsoleOutputCP();
  if (own == 0) return;
  if (own != CP_UTF8) {
    static const bool handler_installed = SetConsoleCtrlHandler(set_back_on_console_event, TRUE);
    (void)handler_installed;
    if (!SetConsoleOutputCP(CP_UTF8)) return;
    g_saved_code_page.store(own);
  }
  if (out) pass_bytes_whole(stdout);
  if (err) pass_bytes_whole(stderr);
}

Utf8Console::~Utf8Console() {
  // What is still buffered is shown in UTF-8 too.
  std::fflush(stdout);
  std::fflush(stderr);
  set_back();
}

}  // namespace i2c::platform
