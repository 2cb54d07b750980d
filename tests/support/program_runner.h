// Starts the built program in a folder with no terminal to read, as CI, cron or a pipeline do.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace i2c::testing {

struct ProgramResult {
  bool exited = false;  // ended by returning from main or exit, not by a signal
  int status = -1;
  int signal = 0;  // the signal that ended it, where it did not exit
  std::string console;
};

// What a hostile parent takes away from the program before it starts.
struct StartConditions {
  // Standard streams (0 input, 1 output, 2 error) the program is started without: closed
  // descriptors, or on Windows missing standard handles.
  std::vector<int> missing_streams;
  // The largest file the program may write, in bytes (`ulimit -f`); negative for no limit.
  // POSIX only.
  std::int64_t file_size_limit = -1;
};

// Runs `program` in `dir` in a new session (so it has no controlling terminal), with standard
// input empty and standard output collected. With `console_bytes_wanted` set, only that many
// console bytes are read before the console is closed, as `| head -c N` would.
ProgramResult run_without_terminal(const std::string& program, const std::filesystem::path& dir,
                                   std::size_t console_bytes_wanted = std::string::npos);
ProgramResult run_without_terminal(const std::string& program, const std::filesystem::path& dir,
                                   const StartConditions& conditions);

// The same, run by an ordinary user even when the tests run as an administrator, who may write
// to any file.
ProgramResult run_as_ordinary_user(const std::string& program, const std::filesystem::path& dir);

}  // namespace i2c::testing
