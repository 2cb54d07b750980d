// `i2c-capture transfers big.bin | head` (and smbus): the tool ends as soon as its reader has gone,
// killed by SIGPIPE as usual, or, where SIGPIPE is ignored, quietly with status 1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/capture_builder.h"
#include "support/temp_dir.h"

namespace i2c::testing {
namespace {

struct Ended {
  bool by_sigpipe = false;
  int status = -1;  // when it exited
  std::string err;
};

// Starts the tool with standard output into a pipe, reads one line of it and closes the pipe.
Ended read_first_line_then_close(const std::filesystem::path& dir, bool ignore_sigpipe,
                                 const char* command = "transfers") {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  std::FILE* err = std::tmpfile();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
    dup2(out[1], 1);
    dup2(fileno(err), 2);
    close(out[0]);
    close(out[1]);
    execl(I2C_CAPTURE_PROGRAM, I2C_CAPTURE_PROGRAM, command, "big.bin", "--format", "jsonl",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') {
  }
  close(out[0]);
  // Bounded only so that a fault cannot hang the suite; the test times nothing.
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 600 && done == 0; ++i) {
    done = waitpid(child, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "still running a minute after its reader went away";
  }
  Ended ended;
  ended.by_sigpipe = WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE;
  if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
  ended.err = read_stream(err);
  std::fclose(err);
  return ended;
}

TEST(TransfersPipe, EndsWhenTheReaderGoes) {
  TempDir dir;
  // Far more records than a pipe and the tool's own block hold.
  CaptureBuilder capture;
  capture.idle();
  for (int i = 0; i < 40000; ++i) capture.random_read(0xa0, static_cast<std::uint8_t>(i), {1, 2});
  write_file(dir / "big.bin", capture.file_bytes());

  for (const char* command : {"transfers", "smbus"}) {
    SCOPED_TRACE(command);
    EXPECT_TRUE(read_first_line_then_close(dir.path(), false, command).by_sigpipe);
    const Ended quiet = read_first_line_then_close(dir.path(), true, command);
    EXPECT_FALSE(quiet.by_sigpipe);
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.err, "");
  }
}

}  // namespace
}  // namespace i2c::testing
