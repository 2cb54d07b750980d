/*
 * Forks and execs a program in a given folder, waits for it to end, then reads back the two
 * temporary files that took its standard output and error. The child moves to the folder and
 * replaces its descriptors 0 to 2 before the exec, so the parent's own stay as they were.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {

ToolResult run_tool(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& dir) {
  // Files rather than pipes, so neither stream can fill up while the other is read.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // A new session has no controlling terminal, so the program cannot reach the one the tests run
    // in.
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    execv(program.c_str(), argv.data());
    // _exit leaves the stdio buffers and exit handlers copied from the parent alone; 127 marks a
    // failed exec, 126 a failed chdir.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ToolResult result;
  result.exited = WIFEXITED(status);
  result.status = result.exited ? WEXITSTATUS(status) : -1;
  result.out = read_stream(out);
  result.err = read_stream(err);
  std::fclose(out);
  std::fclose(err);
  return result;
}

}  // namespace i2c::testing
