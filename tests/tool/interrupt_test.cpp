// Ctrl+C during a conversion: no half-written capture, an existing one untouched. POSIX only.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "convert_harness.h"
#include "support/temp_dir.h"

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

TEST(Interrupt, LeavesNoPartialOutputAndTheOldOneAsItWas) {
  TempDir dir;
  // 1 GiB of raw samples, sparse, with a change every 64 KiB so output is written all along.
  {
    std::ofstream raw(dir / "big.raw", std::ios::binary);
    for (std::uint64_t at = 0; at < (std::uint64_t{1} << 30); at += 1u << 16) {
      raw.seekp(static_cast<std::streamoff>(at));
      raw.put(static_cast<char>((at >> 16) & 3));
    }
  }
  std::filesystem::resize_file(dir / "big.raw", std::uint64_t{1} << 30);
  write_file(dir / "tmp_ravu.bin", "an older capture");

  const std::string program = I2C_CAPTURE_PROGRAM;
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), "convert", "big.raw", "--format", "raw", "--unitsize",
          "4", "--scl", "0", "--sda", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!conversion_under_way(dir.path()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the conversion ended before it could be interrupted";
  EXPECT_EQ(WTERMSIG(status), SIGINT);

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"big.raw", "tmp_ravu.bin"}));
  EXPECT_EQ(read_file(dir / "tmp_ravu.bin"), "an older capture");
}

}  // namespace
}  // namespace i2c::testing
