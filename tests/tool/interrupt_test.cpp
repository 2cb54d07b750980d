// A conversion ended by a signal or stopped by the file size limit: no half-written capture, an
// existing one untouched. POSIX only.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "convert_harness.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {
namespace {

// The temporary file beside the output, once it has taken some samples.
bool conversion_under_way(const std::filesystem::path& dir) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".part-") != std::string::npos && entry.file_size(ignored) > 0) return true;
  }
  return false;
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  return left;
}

// 1 GiB of raw samples, sparse, with a change every 64 KiB so output is written all along, and
// an older capture where the conversion writes.
void make_big_input(const TempDir& dir) {
  {
    std::ofstream raw(dir / "big.raw", std::ios::binary);
    for (std::uint64_t at = 0; at < (std::uint64_t{1} << 30); at += 1u << 16) {
      raw.seekp(static_cast<std::streamoff>(at));
      raw.put(static_cast<char>((at >> 16) & 3));
    }
  }
  std::filesystem::resize_file(dir / "big.raw", std::uint64_t{1} << 30);
  write_file(dir / "tmp_ravu.bin", "an older capture");
}

// Starts the conversion of big.raw in `dir`, with the file size limit `size_limit` if not zero.
pid_t start_conversion(const TempDir& dir, rlim_t size_limit, int err_fd) {
  const std::string program = I2C_CAPTURE_PROGRAM;
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    if (size_limit != 0) {
      const rlimit limit{size_limit, size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    if (err_fd >= 0) dup2(err_fd, 2);
    execl(program.c_str(), program.c_str(), "convert", "big.raw", "--format", "raw", "--unitsize",
          "4", "--scl", "0", "--sda", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

TEST(Interrupt, EveryEndingSignalLeavesNoPartialOutputAndTheOldOneAsItWas) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGRTMIN + 1}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir dir;
    make_big_input(dir);
    const pid_t child = start_conversion(dir, 0, -1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!conversion_under_way(dir.path()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(child, signal_number);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the conversion ended before it could be interrupted";
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"big.raw", "tmp_ravu.bin"}));
    EXPECT_EQ(read_file(dir / "tmp_ravu.bin"), "an older capture");
  }
}

TEST(Interrupt, FileSizeLimitIsAWriteErrorWithNothingLeft) {
  TempDir dir;
  make_big_input(dir);
  std::FILE* err = std::tmpfile();
  const pid_t child = start_conversion(dir, 1u << 20, fileno(err));
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string message = read_stream(err);
  std::fclose(err);
  EXPECT_EQ(message, "i2c-capture: tmp_ravu.bin: cannot write: File too large\n");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"big.raw", "tmp_ravu.bin"}));
  EXPECT_EQ(read_file(dir / "tmp_ravu.bin"), "an older capture");
}

// Swept across the address-space limit where a conversion starts to fit: it completes, or fails
// with status 1 leaving nothing behind, and memory that runs out while the input is read is said
// with the input's name.
TEST(Interrupt, MemoryRunningOutNamesTheInput) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit here";
#else
  TempDir dir;
  std::string vcd =
      "$timescale 1 us $end\n$var wire 1 ! SCL $end\n$var wire 1 \" SDA $end\n"
      "$enddefinitions $end\n";
  for (int t = 0; t < 1000; ++t)
    vcd += "#" + std::to_string(10 * t) + " " + std::to_string(t & 1) + "!\n";
  write_file(dir / "x.vcd", vcd);
  bool named = false;
  for (int kib = 2048; kib <= 64 * 1024; kib += 256) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    const auto limited = [&](const std::string& args) {
      return run_tool(
          "/bin/sh",
          {"-c", "ulimit -v " + std::to_string(kib) + "; exec '" I2C_CAPTURE_PROGRAM "' " + args},
          dir.path());
    };
    // Below what the program needs to start at all (its libraries, its static objects).
    const ToolResult started = limited("--version");
    if (!started.exited || started.status != 0) continue;
    const ToolResult r = limited("convert x.vcd -o y.bin");
    ASSERT_TRUE(r.exited) << "ended by a signal: " << r.err;
    named = named || r.err.find("i2c-capture: x.vcd: out of memory while reading it") == 0;
    if (r.status == 0) break;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"x.vcd"}));
  }
  EXPECT_TRUE(named) << "no limit ran out of memory while the input was read";
  EXPECT_TRUE(std::filesystem::exists(dir / "y.bin")) << "no limit was enough";
#endif
}

}  // namespace
}  // namespace i2c::testing
