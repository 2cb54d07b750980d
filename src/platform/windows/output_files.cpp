/*
 * Creates, syncs and renames output files, and removes unfinished ones when a console event ends
 * the process. A caller registers a path with remove_on_interrupt, which copies it into a fixed
 * slot that the handler reads, and gives the slot back through keep_on_interrupt once the file is
 * to stay.
 */
#include "platform/output_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cwchar>
#include "platform/windows/system_error.h"

namespace i2c::platform {
namespace {

std::string last_error_text() {
  return system_error_text(GetLastError());
}

// Read by the console control handler, which runs on a thread of its own.
constexpr int kSlots = 8;
constexpr std::size_t kPathRoom = 32768;
wchar_t g_paths[kSlots][kPathRoom];
std::atomic<bool> g_in_use[kSlots];
std::atomic<bool> g_handler_installed{false};

BOOL WINAPI remove_on_console_event(DWORD) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_in_use[i].load()) DeleteFileW(g_paths[i]);
  }
  return FALSE;  // then the default handling ends the process
}

}  // namespace

// CREATE_NEW fails when the name exists, so the deletions on the error paths below remove only a
// file made by this call.
std::FILE* create_new_file(const std::filesystem::path& file, std::string& error, bool) {
  // Shared for deletion, so Ctrl+C can remove it while it is still open.
  const HANDLE handle =
      CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = last_error_text();
    return nullptr;
  }
  // From here the descriptor owns the handle: a failure of this call still needs CloseHandle, a
  // later one only _close, which closes both.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
  if (fd < 0) {
    error = "cannot open the file";
    CloseHandle(handle);
    DeleteFileW(file.c_str());
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) {
    error = "cannot open the file";
    _close(fd);
    DeleteFileW(file.c_str());
  }
  return stream;
}

std::FILE* open_in_place(const std::filesystem::path& file, std::string& error) {
  // Empties an existing file at once, unlike create_new_file, which refuses it.
  std::FILE* stream = _wfopen(file.c_str(), L"wb");
  if (stream == nullptr) error = "cannot open the file";
  return stream;
}

// The new file takes the folder's permissions, as any file made there does.
bool keep_permissions(const std::filesystem::path&, std::FILE*, std::string&) {
  return true;
}

bool sync_to_disk(std::FILE* stream) {
  return _commit(_fileno(stream)) == 0;
}

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::string& error) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  error = last_error_text();
  return false;
}

// Returns the slot to hand to keep_on_interrupt, or -1 when the path is too long or all 8 slots
// are taken; the file is then not removed on an interrupt.
int remove_on_interrupt(const std::filesystem::path& file) {
  const std::wstring& path = file.native();
  // The ending null needs room too: 32767 characters fit, 32768 do not.
  if (path.size() >= kPathRoom) return -1;
  if (!g_handler_installed.exchange(true)) SetConsoleCtrlHandler(remove_on_console_event, TRUE);
  for (int i = 0; i < kSlots; ++i) {
    if (g_in_use[i].load()) continue;
    std::wmemcpy(g_paths[i], path.c_str(), path.size() + 1);
    // Set after the copy, so the handler's thread never deletes by a half-written path.
    g_in_use[i].store(true);
    return i;
  }
  return -1;
}

void keep_on_interrupt(int slot) {
  // The range check lets a caller pass on the -1 of a failed registration.
  if (slot >= 0 && slot < kSlots) g_in_use[slot].store(false);
}

}  // namespace i2c::platform
