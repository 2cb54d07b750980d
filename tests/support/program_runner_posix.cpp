/*
 * Forks a child that sets up its own surroundings and then becomes the program, while the parent
 * collects its output through a pipe and reaps it. The public functions only fill a Launch and
 * hand it to run. Setup that fails in the child shows up as an exit status: 124 for the size
 * limit, 125 for the user, 126 for the folder and 127 for the program itself.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "support/program_runner.h"

namespace i2c::testing {

namespace {

struct Launch {
  std::size_t console_bytes_wanted = std::string::npos;
  bool ordinary_user = false;
  StartConditions conditions;
};

ProgramResult run(const std::string& program, const std::filesystem::path& dir,
                  const Launch& launch) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    constexpr uid_t kNobody = 65534;
    // The group is changed first, since after setuid the process has no right left to change it.
    // Without root this step is skipped and the present user is kept.
    if (launch.ordinary_user && getuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(125);
    }
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(out[1], 1);
    close(null_in);
    // A read end left open in the child would make the program a reader of its own pipe, and it
    // would not notice the parent closing the console.
    close(out[0]);
    close(out[1]);
    // The test runner may have left these ignored or blocked; the program starts as from a shell.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (launch.conditions.file_size_limit >= 0) {
      const auto limit = static_cast<rlim_t>(launch.conditions.file_size_limit);
      const rlimit fsize{limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &fsize) != 0) _exit(124);
    }
    // Closed last, so that neither the open nor the dup2 calls above can fill these descriptors
    // again.
    for (int fd : launch.conditions.missing_streams) close(fd);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl failed; _exit leaves alone the exit handlers and unwritten stdio
    // buffers copied from the test process.
    _exit(127);
  }
  // With this write end open, read would never report the end of the output.
  close(out[1]);
  ProgramResult result;
  char buffer[65536];
  const std::size_t wanted = launch.console_bytes_wanted;
  while (result.console.size() < wanted) {
    // With 70000 bytes wanted, a full first read of 65536 leaves 4464 to ask for; with npos the
    // buffer size decides.
    const std::size_t want = std::min(sizeof buffer, wanted - result.console.size());
    const ssize_t n = read(out[0], buffer, want);
    if (n <= 0) break;
    result.console.append(buffer, static_cast<std::size_t>(n));
  }
  // Closed before the wait: a program with more to write then gets SIGPIPE or a write error
  // instead of blocking forever on a full pipe.
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.exited = WIFEXITED(status);
  result.status = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

}  // namespace

ProgramResult run_without_terminal(const std::string& program, const std::filesystem::path& dir,
                                   std::size_t console_bytes_wanted) {
  Launch launch;
  launch.console_bytes_wanted = console_bytes_wanted;
  return run(program, dir, launch);
}

ProgramResult run_without_terminal(const std::string& program, const std::filesystem::path& dir,
                                   const StartConditions& conditions) {
  Launch launch;
  launch.conditions = conditions;
  return run(program, dir, launch);
}

ProgramResult run_as_ordinary_user(const std::string& program, const std::filesystem::path& dir) {
  // The build tree may lie where that user cannot reach; a copy beside the files can be run.
  const auto copy = dir / "i2c-decode-copy";
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(copy, std::filesystem::perms::all);
  Launch launch;
  launch.ordinary_user = true;
  return run(copy.string(), dir, launch);
}

}  // namespace i2c::testing
