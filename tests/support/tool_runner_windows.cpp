#include <windows.h>

#include <string>

#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {
namespace {

// Quoted as the C runtime splits a command line back into arguments.
std::wstring quoted(const std::wstring& arg) {
  std::wstring q = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there each is doubled and one more escapes the
    // quote, so one backslash and a quote become three and a quote. Before other characters the
    // count stays as it was.
    q.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    q += c;
  }
  // Doubled because the closing quote follows; a lone last backslash would escape it.
  q.append(2 * backslashes, L'\\');
  return q + L"\"";
}

// The arguments are UTF-8, as the tool takes them: "データ.bin" stays itself on the wide line.
std::wstring wide(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

HANDLE inheritable_file(const std::filesystem::path& file, DWORD access, DWORD creation) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, creation,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ToolResult run_tool(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& dir) {
  TempDir streams;
  const HANDLE input = inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = inheritable_file(streams / "out", GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = inheritable_file(streams / "err", GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::wstring command = quoted(wide(program));
  for (const auto& a : args) command += L" " + quoted(wide(a));
  PROCESS_INFORMATION process{};
  const std::wstring folder = dir.wstring();
  // Under Wine, with many tests at once, a run has ended with no status and no message: a start
  // that fails is tried again, and when none works the system's code is in the message.
  BOOL started = FALSE;
  DWORD start_error = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt != 0) Sleep(100);
    started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                             nullptr, folder.c_str(), &startup, &process);
    if (!started) start_error = GetLastError();
  }
  CloseHandle(input);
  CloseHandle(out);
  CloseHandle(err);
  ToolResult result;
  if (!started) {
    result.err = "the test could not start " + program + ": system error " +
                 std::to_string(start_error) + "\n";
    return result;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.exited = true;
  result.status = static_cast<int>(status);
  result.out = read_file(streams / "out");
  // Standard error holds messages only, written as text: its CR LF line ends read as LF, as on
  // every other system. Standard output may be binary and stays as written.
  result.err = read_file(streams / "err");
  std::erase(result.err, '\r');
  return result;
}

}  // namespace i2c::testing
