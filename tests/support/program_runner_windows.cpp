/*
 * Starts the program with its output and error on one pipe, reads that pipe until it ends or
 * enough bytes have come, then waits for the exit code. Both forms of run_without_terminal end in
 * run, and an ordinary user's run is the same as any other here. Of the start conditions only the
 * missing streams have an effect.
 */
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/program_runner.h"

namespace i2c::testing {

namespace {

bool missing(const StartConditions& conditions, int stream) {
  return std::find(conditions.missing_streams.begin(), conditions.missing_streams.end(), stream) !=
         conditions.missing_streams.end();
}

// Started as a detached process, the program has no console at all, as in a scheduled task.
ProgramResult run(const std::string& program, const std::filesystem::path& dir,
                  std::size_t console_bytes_wanted, const StartConditions& conditions) {
  // TRUE makes the handles created with it inheritable, which the child needs to use them.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return {};
  // The child must not inherit the read end, or its writes would not fail once the parent has
  // closed the console.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  const HANDLE empty_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = missing(conditions, 0) ? nullptr : empty_input;
  startup.hStdOutput = missing(conditions, 1) ? nullptr : write_end;
  startup.hStdError = missing(conditions, 2) ? nullptr : write_end;
  PROCESS_INFORMATION process{};
  // The quotes keep a path with spaces together, since no separate application name is passed.
  // CreateProcessW may write into the command line, so it has to be a modifiable buffer.
  std::wstring command = L"\"" + std::filesystem::path(program).wstring() + L"\"";
  const std::wstring folder = dir.wstring();
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                     folder.c_str(), &startup, &process);
  // The parent's write end has to go before reading starts, or ReadFile would wait forever after
  // the program has ended.
  CloseHandle(write_end);
  CloseHandle(empty_input);
  ProgramResult result;
  // The result keeps its defaults here: not exited, status -1.
  if (!started) {
    CloseHandle(read_end);
    return result;
  }
  char buffer[65536];
  while (result.console.size() < console_bytes_wanted) {
    const std::size_t want = std::min(sizeof buffer, console_bytes_wanted - result.console.size());
    DWORD got = 0;
    // A pipe whose last writer is gone makes ReadFile fail, so failure is the usual end of the
    // output.
    if (!ReadFile(read_end, buffer, static_cast<DWORD>(want), &got, nullptr) || got == 0) break;
    result.console.append(buffer, got);
  }
  // Closed before the wait, so a program still writing gets an error rather than blocking on a
  // full pipe.
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Windows reports no signals, so a crash also counts as exited, with the exception code as
  // status: 0xC0000005 becomes -1073741819.
  result.exited = true;
  result.status = static_cast<int>(status);
  return result;
}

}  // namespace

ProgramResult run_without_terminal(const std::string& program, const std::filesystem::path& dir,
                                   std::size_t console_bytes_wanted) {
  return run(program, dir, console_bytes_wanted, {});
}

ProgramResult run_without_terminal(const std::string& program, const std::filesystem::path& dir,
                                   const StartConditions& conditions) {
  return run(program, dir, std::string::npos, conditions);
}

// A read-only file is read-only for administrators too.
ProgramResult run_as_ordinary_user(const std::string& program, const std::filesystem::path& dir) {
  return run_without_terminal(program, dir);
}

}  // namespace i2c::testing
