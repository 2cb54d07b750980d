#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/program_runner.h"

namespace i2c::testing {

namespace {

ProgramResult run(const std::string& program, const std::filesystem::path& dir,
                  std::size_t console_bytes_wanted, bool ordinary_user) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    constexpr uid_t kNobody = 65534;
    if (ordinary_user && getuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(125);
    }
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  ProgramResult result;
  char buffer[65536];
  while (result.console.size() < console_bytes_wanted) {
    const std::size_t want = std::min(sizeof buffer, console_bytes_wanted - result.console.size());
    const ssize_t n = read(out[0], buffer, want);
    if (n <= 0) break;
    result.console.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.exited = WIFEXITED(status);
  result.status = result.exited ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace

ProgramResult run_without_terminal(const std::string& program, const std::filesystem::path& dir,
                                   std::size_t console_bytes_wanted) {
  return run(program, dir, console_bytes_wanted, false);
}

ProgramResult run_as_ordinary_user(const std::string& program, const std::filesystem::path& dir) {
  // The build tree may lie where that user cannot reach; a copy beside the files can be run.
  const auto copy = dir / "i2c-decode-copy";
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(copy, std::filesystem::perms::all);
  return run(copy.string(), dir, std::string::npos, true);
}

}  // namespace i2c::testing
