// A view of an open file: the right bytes in place, a file cut short before a stretch is brought
// in is a short read, and a page cut away after it was brought in reads as zeros and is told,
// where a fault elsewhere still ends the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_view.h"
#include "support/temp_dir.h"

#if defined(__linux__)
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace i2c::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string counting_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(1 + i * 7 % 251);
  return bytes;
}

struct ViewedFile {
  explicit ViewedFile(const std::string& bytes) {
    testing::write_file(dir / "file", bytes);
    stream = std::fopen((dir / "file").string().c_str(), "rb+");
  }
  ~ViewedFile() {
    view.close();
    if (stream != nullptr) std::fclose(stream);
  }
  std::string at(std::uint64_t offset, std::size_t count) const {
    return {reinterpret_cast<const char*>(view.bytes()) + offset, count};
  }
  TempDir dir;
  std::FILE* stream = nullptr;
  FileView view;
};

#if defined(__linux__)

constexpr std::size_t kSize = 5 * 4096 + 100;

TEST(FileView, BringsInWhatIsThereAndReadsItInPlace) {
  const std::string bytes = counting_bytes(kSize);
  ViewedFile f(bytes);
  ASSERT_TRUE(f.view.open(f.stream, bytes.size()));
  struct Case {
    std::uint64_t offset;
    std::size_t count;
    std::size_t got;
  };
  const std::vector<Case> cases = {
      {0, kSize, kSize},      {4095, 2, 2},   {8192, 4096, 4096}, {kSize - 1, 1, 1},
      {kSize - 50, 4096, 50}, {kSize, 10, 0}, {100, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.count));
    const PlacedRead r = f.view.bring_in(c.offset, c.count);
    EXPECT_EQ(r.error, 0);
    ASSERT_EQ(r.bytes, c.got);
    EXPECT_EQ(f.at(c.offset, c.got), bytes.substr(static_cast<std::size_t>(c.offset), c.got));
    f.view.let_go(c.offset, c.count);
    // Let go, the pages come back from the file when read again.
    EXPECT_EQ(f.at(c.offset, c.got), bytes.substr(static_cast<std::size_t>(c.offset), c.got));
  }
  EXPECT_TRUE(f.view.intact());
}

TEST(FileView, FileCutShortBeforeAStretchIsBroughtInIsAShortRead) {
  const std::string bytes = counting_bytes(kSize);
  // Inside the last page too, which keeps the page: only the size tells.
  for (std::size_t cut :
       {std::size_t{0}, std::size_t{4096}, std::size_t{2 * 4096 + 10}, kSize - 1}) {
    SCOPED_TRACE(cut);
    ViewedFile f(bytes);
    ASSERT_TRUE(f.view.open(f.stream, bytes.size()));
    fs::resize_file(f.dir / "file", cut);
    const PlacedRead r = f.view.bring_in(0, kSize);
    EXPECT_EQ(r.error, 0);
    ASSERT_EQ(r.bytes, cut);
    EXPECT_EQ(f.at(0, cut), bytes.substr(0, cut));
    EXPECT_EQ(f.view.bring_in(3 * 4096, 4096).bytes, cut > 4 * 4096 ? 4096u : 0u);
    EXPECT_FALSE(f.view.intact());
  }
}

TEST(FileView, PagesCutAwayAfterTheyWereBroughtInReadAsZerosAndAreTold) {
  const std::string bytes = counting_bytes(kSize);
  ViewedFile f(bytes);
  ASSERT_TRUE(f.view.open(f.stream, bytes.size()));
  ASSERT_EQ(f.view.bring_in(0, kSize).bytes, kSize);
  fs::resize_file(f.dir / "file", 4096);
  // The first page is still the file's; the rest went, and would fault.
  EXPECT_EQ(f.at(0, 4096), bytes.substr(0, 4096));
  EXPECT_EQ(f.at(3 * 4096, 4096), std::string(4096, '\0'));
  EXPECT_FALSE(f.view.intact());
}

// A fault outside every view takes its course, during a view and after it.
TEST(FileViewDeathTest, FaultsElsewhereStillEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string bytes = counting_bytes(kSize);
  ViewedFile f(bytes);
  for (bool during : {true, false}) {
    SCOPED_TRACE(during);
    ASSERT_TRUE(f.view.open(f.stream, bytes.size()));
    if (!during) f.view.close();
    // Ended by the fault, or by a sanitizer's report of it; a process that lives on exits 0.
    EXPECT_DEATH(
        {
          // A mapping of the program's own past the file's end.
          const int fd = fileno(f.stream);
          auto* own = static_cast<volatile unsigned char*>(
              mmap(nullptr, 16 * 4096, PROT_READ, MAP_SHARED, fd, 0));
          if (own == MAP_FAILED) std::_Exit(0);
          static_cast<void>(own[12 * 4096]);
          std::_Exit(0);
        },
        "");
    f.view.close();
  }
}

TEST(FileView, TheFaultHandlerGoesWithTheLastView) {
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGBUS, nullptr, &before), 0);
  const std::string bytes = counting_bytes(kSize);
  {
    ViewedFile a(bytes);
    ViewedFile b(bytes);
    ASSERT_TRUE(a.view.open(a.stream, bytes.size()));
    ASSERT_TRUE(b.view.open(b.stream, bytes.size()));
    a.view.close();
    // The other view still reads its lost pages as zeros.
    ASSERT_EQ(b.view.bring_in(0, kSize).bytes, kSize);
    fs::resize_file(b.dir / "file", 0);
    EXPECT_EQ(b.at(4096, 16), std::string(16, '\0'));
    EXPECT_FALSE(b.view.intact());
  }
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGBUS, nullptr, &after), 0);
  EXPECT_EQ(after.sa_flags & SA_SIGINFO, before.sa_flags & SA_SIGINFO);
  EXPECT_EQ(reinterpret_cast<void*>(after.sa_handler), reinterpret_cast<void*>(before.sa_handler));
}

#else

TEST(FileView, IsNotOpenedWhereTheSystemCannotTellAShortFile) {
  const std::string bytes = counting_bytes(10000);
  ViewedFile f(bytes);
  EXPECT_FALSE(f.view.open(f.stream, bytes.size()));
  EXPECT_EQ(f.view.bytes(), nullptr);
}

#endif

}  // namespace
}  // namespace i2c::platform
