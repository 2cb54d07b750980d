/*
 * Opens input files by their wide names and goes to the Windows handle beneath the stream for the
 * type, the size and raw reads. describe reports a size for disk files only; read_arriving returns
 * what one ReadFile call brings, with 0 as the end.
 */
#include "platform/input_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <climits>
#include "platform/windows/system_error.h"

namespace i2c::platform {
namespace {

HANDLE handle_of(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

}  // namespace

std::FILE* open_for_reading(const std::filesystem::path& file, bool update, std::string& error) {
  // The wide name: a name in any script opens, whatever the code page.
  std::FILE* stream = _wfopen(file.c_str(), update ? L"rb+" : L"rb");
  if (stream == nullptr) error = system_error_text(GetLastError());
  return stream;
}

OpenedFile describe(std::FILE* stream) {
  OpenedFile opened;
  const HANDLE handle = handle_of(stream);
  if (handle == INVALID_HANDLE_VALUE) return opened;
  const DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK) return opened;  // a pipe or the console: read as it arrives
  BY_HANDLE_FILE_INFORMATION facts{};
  if (!GetFileInformationByHandle(handle, &facts)) return opened;
  opened.folder = (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  opened.regular = !opened.folder;
  // Two 32-bit halves: high 1 and low 0 make 4 GiB.
  opened.size = (std::uint64_t{facts.nFileSizeHigh} << 32) | facts.nFileSizeLow;
  return opened;
}

long long read_arriving(std::FILE* stream, void* to, std::size_t count, std::string& error) {
  DWORD got = 0;
  // ReadFile takes a 32-bit count. Uncapped, a count of exactly 4 GiB would be cut to 0 and the
  // empty read would look like the end; capped, the caller gets at most 1 GiB per call.
  const auto ask = static_cast<DWORD>(count > (1u << 30) ? (1u << 30) : count);
  if (ReadFile(handle_of(stream), to, ask, &got, nullptr)) return got;
  const DWORD why = GetLastError();
  if (why == ERROR_BROKEN_PIPE || why == ERROR_HANDLE_EOF) return 0;  // the writer is done
  error = system_error_text(why);
  return -1;
}

// Has to be called right after the failed read, before another system call replaces the thread's
// last error.
std::string last_read_error() {
  return system_error_text(GetLastError());
}

}  // namespace i2c::platform
