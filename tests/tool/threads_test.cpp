// --threads: a large capture file is worked on by several threads unless --threads 1 asks for
// the one-thread path, and both give the same bytes. --verbose says which path was taken, so
// each test fails when its parallel path is switched off: transfers, smbus and eeprom on our
// capture, the text readers on a VCD (through convert).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/capture_builder.h"
#include "support/processor_limit.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {
namespace {

// Over 16 MiB of random reads and writes to a 24c02, with noise, so that the file is large
// enough to go parallel by default.
std::string large_capture() {
  CaptureBuilder b(3);
  b.with_noise(7).idle();
  for (int i = 0; 2 * b.size() < (std::size_t{17} << 20); ++i) {
    const auto v = static_cast<std::uint8_t>(i * 13);
    b.start().byte(0xa0).ack().byte(v).ack().byte(static_cast<std::uint8_t>(v + 1)).ack().stop();
    b.idle(3).random_read(0xa0, v, {v, static_cast<std::uint8_t>(v ^ 0x5a)}).idle(2);
  }
  return b.file_bytes();
}

struct ToolRun {
  ToolResult result;
  std::string output;  // the file written
};

ToolRun run(const std::filesystem::path& dir, std::vector<std::string> args,
            const std::string& out) {
  args.push_back("--verbose");
  std::filesystem::remove(dir / out);
  ToolRun r{run_tool(I2C_CAPTURE_PROGRAM, args, dir), {}};
  r.output = read_file(dir / out);
  return r;
}

// Standard error less its last line, and that line.
std::pair<std::string, std::string> last_line(const std::string& err) {
  const std::size_t end = err.size() > 0 ? err.rfind('\n', err.size() - 2) : std::string::npos;
  if (end == std::string::npos) return {"", err};
  return {err.substr(0, end + 1), err.substr(end + 1)};
}

class Threads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    write_file(*dir_ / "big.bin", large_capture());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // The command on one thread and on the default; both must give the same answer, and say how.
  static void expect_parallel(const std::vector<std::string>& args, const std::string& out) {
    std::vector<std::string> one = args;
    one.insert(one.end(), {"--threads", "1"});
    const ToolRun in_order = run(dir_->path(), one, out);
    ASSERT_EQ(in_order.result.status, 0) << in_order.result.err;
    ASSERT_FALSE(in_order.output.empty());
    std::vector<std::string> three = args;
    three.insert(three.end(), {"--threads", "3"});
    for (const auto& parallel : {args, three}) {
      const ToolRun r = run(dir_->path(), parallel, out);
      EXPECT_EQ(r.result.status, 0);
      EXPECT_EQ(r.result.out, in_order.result.out);
      EXPECT_TRUE(r.output == in_order.output) << "the files differ";
      const auto [said, threads] = last_line(r.result.err);
      const auto [said_in_order, one_thread] = last_line(in_order.result.err);
      EXPECT_EQ(said, said_in_order);
      EXPECT_EQ(one_thread, "i2c-capture: worked on 1 thread\n");
      if (parallel.size() > args.size()) {
        EXPECT_EQ(threads, "i2c-capture: worked on 3 threads\n");
      } else {
        EXPECT_NE(threads, one_thread) << "the default did not go parallel";
      }
    }
  }
  static TempDir* dir_;
};
TempDir* Threads::dir_ = nullptr;

TEST_F(Threads, TransfersListsTheSameOnEveryCoreAsOnOne) {
  expect_parallel({"transfers", "big.bin", "--samplerate", "1M", "-o", "list.txt"}, "list.txt");
}

TEST_F(Threads, SmbusListsTheSameOnEveryCoreAsOnOne) {
  expect_parallel({"smbus", "big.bin", "--samplerate", "1M", "--profile", "pmbus", "--format",
                   "jsonl", "-o", "smbus.jsonl"},
                  "smbus.jsonl");
}

TEST_F(Threads, EepromRebuildsTheSameOnEveryCoreAsOnOne) {
  expect_parallel({"eeprom", "big.bin", "--chip", "24c02", "-o", "image.bin"}, "image.bin");
}

TEST_F(Threads, TextReadersReadTheSameOnEveryCoreAsOnOne) {
  const ToolResult exported =
      run_tool(I2C_CAPTURE_PROGRAM, {"export", "big.bin", "--samplerate", "1M", "-o", "big.vcd"},
               dir_->path());
  ASSERT_EQ(exported.status, 0) << exported.err;
  ASSERT_GT(std::filesystem::file_size(*dir_ / "big.vcd"), std::uintmax_t{16} << 20);
  expect_parallel({"convert", "big.vcd", "--samplerate", "1M", "-o", "back.bin"}, "back.bin");
}

// By default the work has a thread for each processor the process may run on: under
// `taskset -c 0,1`, two, however many the machine has.
TEST_F(Threads, TheDefaultFollowsTheAffinityMask) {
  const ProcessorLimit limit(2);
  if (limit.now() == 0) GTEST_SKIP() << "the affinity mask cannot be set here";
  if (limit.before() <= 2) GTEST_SKIP() << "no more than two processors to begin with";
  const ToolRun r = run(dir_->path(), {"transfers", "big.bin", "-o", "list.txt"}, "list.txt");
  EXPECT_EQ(r.result.status, 0) << r.result.err;
  EXPECT_EQ(last_line(r.result.err).second, "i2c-capture: worked on 2 threads\n");
}

// Under a limit of address space, threads and their buffers cannot all be had: the work goes on
// with those it got, to the same answer. Should a worker's own memory run out halfway, the run
// says so naming the file; it never hangs, nor says another thing.
TEST_F(Threads, UnderAMemoryLimitTheWorkGoesOnWithFewerThreads) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit here";
#else
  for (const std::string command :
       {"transfers big.bin -o out", "eeprom big.bin --chip 24c02 -o out"}) {
    const std::string program = std::string("\"") + I2C_CAPTURE_PROGRAM + "\" " + command;
    const ToolResult alone = run_tool("/bin/sh", {"-c", program + " --threads 1"}, dir_->path());
    ASSERT_EQ(alone.status, 0) << alone.err;
    const std::string expected = read_file(*dir_ / "out");
    int complete = 0;
    for (const char* limit : {"100000", "150000", "250000", "400000"}) {
      SCOPED_TRACE(command + ", ulimit -v " + limit);
      std::filesystem::remove(*dir_ / "out");
      const ToolResult r =
          run_tool("/bin/sh", {"-c", std::string("ulimit -v ") + limit + " && exec " + program},
                   dir_->path());
      if (r.status == 0) {
        ++complete;
        EXPECT_TRUE(read_file(*dir_ / "out") == expected);
      } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "i2c-capture: big.bin: out of memory while reading it\n");
        EXPECT_FALSE(std::filesystem::exists(*dir_ / "out"));
      }
    }
    EXPECT_GE(complete, 3) << "threads that cannot be had fail the run";
  }
#endif
}

}  // namespace
}  // namespace i2c::testing
