// Reads at a place in an open file: the right bytes, nothing past the end, one stream shared by
// threads, and the file the stream has open even when its name has gone to another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/positional_read.h"
#include "support/name_taken.h"
#include "support/temp_dir.h"

namespace i2c::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Byte i is first + 7 * i, cut to eight bits: from 3 the bytes run 3, 10, 17. As 7 is odd, all 256
// values appear before the pattern repeats, so a read that is off by a few bytes does not match.
// Two runs with different first values differ at every position.
std::string counting_bytes(std::size_t size, unsigned char first) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(first + i * 7);
  return bytes;
}

// An open stream on a file; closed when it goes.
struct OpenStream {
  // This mode opens an existing file for reading and writing without emptying it. It gives null if
  // the file cannot be opened, which is why each test asserts on the stream before using it.
  explicit OpenStream(const fs::path& file) : stream(std::fopen(file.string().c_str(), "rb+")) {}
  ~OpenStream() {
    // Closing a null stream is undefined, and the destructor also runs when a test stops at that
    // assertion.
    if (stream != nullptr) std::fclose(stream);
  }
  std::FILE* stream;
};

std::string read_bytes(std::FILE* stream, std::uint64_t offset, std::size_t bytes, bool* whole) {
  // The result keeps the requested size even when the read falls short, so its contents mean
  // something only when whole comes back true.
  std::string got(bytes, '\0');
  *whole = read_at(stream, offset, reinterpret_cast<unsigned char*>(got.data()), bytes);
  return got;
}

TEST(PositionalRead, ReadsWhatIsThereAndNothingPastTheEnd) {
  TempDir dir;
  const std::string bytes = counting_bytes(10000, 3);
  testing::write_file(dir / "file", bytes);
  OpenStream f(dir / "file");
  ASSERT_NE(f.stream, nullptr);
  struct Case {
    std::uint64_t offset;
    std::size_t bytes;
    bool whole;
  };
  // A read is whole when offset + bytes stays within 10000, and a read of no bytes exactly at the
  // end still counts. The offset 1 << 40 has 32 zero low bits: cut to 32 bits it would become 0,
  // and the read would wrongly succeed from the start of the file.
  const std::vector<Case> cases = {
      {0, 10000, true},
      {0, 1, true},
      {4096, 4096, true},
      {9999, 1, true},
      {1234, 0, true},
      {10000, 0, true},
      {9999, 2, false},
      {10000, 1, false},
      {20000, 1, false},
      {0, 10001, false},
      {std::uint64_t{1} << 40, 16, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.bytes));
    bool whole = false;
    const std::string got = read_bytes(f.stream, c.offset, c.bytes, &whole);
    EXPECT_EQ(whole, c.whole);
    if (c.whole) {
      EXPECT_EQ(got, bytes.substr(static_cast<std::size_t>(c.offset), c.bytes));
    }
  }
}

TEST(PositionalRead, SomeReadTellsTheBytesBeforeTheEnd) {
  TempDir dir;
  const std::string bytes = counting_bytes(10000, 9);
  testing::write_file(dir / "file", bytes);
  OpenStream f(dir / "file");
  ASSERT_NE(f.stream, nullptr);
  struct Case {
    std::uint64_t offset;
    std::size_t bytes;
    std::size_t got;
  };
  // The count expected is what lies between the offset and the end, at most the bytes asked for:
  // 4096 from 9000 gives 10000 - 9000 = 1000. At or past the end it is 0.
  const std::vector<Case> cases = {
      {0, 10000, 10000}, {9000, 4096, 1000}, {9999, 2, 1},
      {10000, 1, 0},     {20000, 16, 0},     {std::uint64_t{1} << 40, 16, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.bytes));
    std::string got(c.bytes, '\0');
    const PlacedRead r =
        read_some_at(f.stream, c.offset, reinterpret_cast<unsigned char*>(got.data()), c.bytes);
    // Reaching the end is not an error; a short count with error 0 is how it shows.
    EXPECT_EQ(r.error, 0);
    ASSERT_EQ(r.bytes, c.got);
    // substr throws when its start lies past the end, so offset 20000 is brought back to 10000,
    // where it gives an empty string to compare with the empty result.
    const auto from = static_cast<std::size_t>(std::min<std::uint64_t>(c.offset, bytes.size()));
    EXPECT_EQ(got.substr(0, c.got), bytes.substr(from, c.got));
  }
}

TEST(PositionalRead, ThreadsShareOneStream) {
  TempDir dir;
  constexpr std::size_t kPiece = 4096;
  constexpr unsigned kThreads = 8;
  // 4096 * 8 * 4 = 131072 bytes make 32 pieces, four for each thread.
  const std::string bytes = counting_bytes(kPiece * kThreads * 4, 11);
  testing::write_file(dir / "file", bytes);
  OpenStream f(dir / "file");
  ASSERT_NE(f.stream, nullptr);
  // Each thread reads every piece of its own, from the last one back, over and over.
  std::vector<std::string> got(kThreads, std::string(bytes.size(), '\0'));
  // Chars rather than bools, because vector<bool> packs its elements into shared words and threads
  // setting neighbouring flags would race.
  std::vector<char> all_whole(kThreads, 1);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        // The index is unsigned, so it is tested before it is lowered: the loop runs from 31 down
        // to 0 and stops without wrapping round.
        for (std::size_t p = bytes.size() / kPiece; p-- > 0;) {
          // Thread 3, for example, reads pieces 27, 19, 11 and 3.
          if (p % kThreads != t) continue;
          // Each thread writes only into its own string, so the stream is the one thing they
          // share.
          auto* to = reinterpret_cast<unsigned char*>(got[t].data()) + p * kPiece;
          if (!read_at(f.stream, p * kPiece, to, kPiece)) all_whole[t] = 0;
        }
      }
    });
  }
  // The results are looked at only after every thread has ended, so the checks need no lock.
  for (auto& t : threads) t.join();
  for (unsigned t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(all_whole[t]);
    for (std::size_t p = t; p < bytes.size() / kPiece; p += kThreads) {
      EXPECT_EQ(got[t].substr(p * kPiece, kPiece), bytes.substr(p * kPiece, kPiece));
    }
  }
}

#if !defined(_WIN32)
// Windows moves the file's position with the read, and neither renames over nor deletes a file
// that is open without sharing its deletion.

TEST(PositionalRead, LeavesTheStreamsPositionAlone) {
  TempDir dir;
  const std::string bytes = counting_bytes(8192, 5);
  testing::write_file(dir / "file", bytes);
  OpenStream f(dir / "file");
  ASSERT_NE(f.stream, nullptr);
  // Reading 100 bytes first puts the stream at a position other than 0, so a position that was
  // reset to the start would show as well as one moved on to 8000.
  std::string head(100, '\0');
  ASSERT_EQ(std::fread(head.data(), head.size(), 1, f.stream), 1u);
  bool whole = false;
  EXPECT_EQ(read_bytes(f.stream, 5000, 3000, &whole), bytes.substr(5000, 3000));
  EXPECT_TRUE(whole);
  std::string next(100, '\0');
  ASSERT_EQ(std::fread(next.data(), next.size(), 1, f.stream), 1u);
  EXPECT_EQ(next, bytes.substr(100, 100));
}

TEST(PositionalRead, ReadsTheOpenFileAfterItsNameWentToAnother) {
  // Starting from 1 and 2, the two files have the same length but differ in every byte, so a read
  // from the wrong one cannot match.
  const std::string old_bytes = counting_bytes(6000, 1);
  const std::string new_bytes = counting_bytes(6000, 2);
  for (const auto& c : testing::name_takings()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_file(dir / "file", old_bytes);
    OpenStream f(dir / "file");
    ASSERT_NE(f.stream, nullptr);
    c.take(dir / "file", new_bytes);
    // Confirms that the name now leads to the new file; without this the read below could pass
    // although nothing had been exchanged.
    ASSERT_EQ(testing::read_file(dir / "file"), new_bytes);
    bool whole = false;
    EXPECT_EQ(read_bytes(f.stream, 1000, 5000, &whole), old_bytes.substr(1000));
    EXPECT_TRUE(whole);
  }
}

TEST(PositionalRead, SomeReadTellsAFailure) {
  // A folder opens as a stream here, but reading it fails.
  TempDir dir;
  // Opened for reading only and not through OpenStream, whose mode also asks to write, which a
  // folder refuses.
  std::FILE* stream = std::fopen(dir.path().string().c_str(), "rb");
  if (stream == nullptr) GTEST_SKIP() << "a folder does not open as a stream here";
  unsigned char byte = 0;
  const PlacedRead r = read_some_at(stream, 0, &byte, 1);
  const bool whole = read_at(stream, 0, &byte, 1);
  // Both results are already held in variables, so the stream can be closed before the checks.
  std::fclose(stream);
  EXPECT_EQ(r.bytes, 0u);
  // The error is what separates a failure from the end of the file, since both give 0 bytes.
  EXPECT_NE(r.error, 0);
  EXPECT_FALSE(whole);
}
#endif

}  // namespace
}  // namespace i2c::platform
