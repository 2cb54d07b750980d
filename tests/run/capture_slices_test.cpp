// The workers' reads of the capture: the grid of pieces, through the file the run opened, so
// that what they decode is that file even when its name has gone to another since.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cores/slice_reader.h"
#include "io/capture_file.h"
#include "run/file_names.h"
#include "support/decode_harness.h"
#include "support/name_taken.h"
#include "support/random_capture.h"
#include "support/temp_dir.h"

namespace i2c::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPieceBytes = 96;

ParallelSetup small_grid() {
  ParallelSetup setup;
  setup.slice_bytes = kPieceBytes;
  setup.slices_per_block = 2;
  setup.chunk_events = 64;
  return setup;
}

// The bytes opened as the capture in a fresh folder, as a run opens it.
struct OpenedCapture {
  explicit OpenedCapture(const std::string& bytes) {
    write_file(dir / "tmp_ravu.bin", bytes);
    InDirectory here(dir.path());
    opened = capture.open(kCaptureFileName);
  }
  // Readers into buffers of their own, or (`viewed`) in place where the system allows it.
  std::vector<std::unique_ptr<cores::SliceSource>> readers(unsigned count, bool viewed) {
    std::vector<std::unique_ptr<cores::SliceSource>> all;
    const platform::FileView* view = viewed ? capture.view() : nullptr;
    const std::uint64_t slices = cores::viewed_slices();
    for (unsigned i = 0; i < count; ++i) {
      if (view != nullptr) {
        all.push_back(std::make_unique<cores::ViewedWordSlices>(*view, kPieceBytes));
        continue;
      }
      auto reader = std::make_unique<cores::WordSlices>(
          capture.stream(), static_cast<std::uint64_t>(capture.length()), kPieceBytes);
      EXPECT_TRUE(reader->obtain_buffer());
      all.push_back(std::move(reader));
    }
#if defined(__linux__)
    EXPECT_EQ(view != nullptr, viewed) << "the capture could not be viewed";
#endif
    EXPECT_EQ(cores::viewed_slices(), slices);
    return all;
  }
  TempDir dir;
  io::CaptureFile capture;
  bool opened = false;
};

void expect_same_files(const DecodedBytes& got, const DecodedBytes& expected) {
  EXPECT_EQ(got.console, expected.console);
  EXPECT_EQ(got.control, expected.control);
  EXPECT_EQ(got.image, expected.image);
}

TEST(CaptureSlices, ReadsEachSliceOfTheGridAndNoneBeyond) {
  const std::string bytes = random_traffic_capture(3, 4) + "\x01";  // a trailing odd byte
  OpenedCapture f(bytes);
  ASSERT_TRUE(f.opened);
  cores::SliceReader reader(f.capture.stream(), static_cast<std::uint64_t>(f.capture.length()),
                            kPieceBytes);
  ASSERT_TRUE(reader.obtain_buffer());
  const auto slices = static_cast<std::int64_t>((bytes.size() + kPieceBytes - 1) / kPieceBytes);
  ASSERT_EQ(reader.slices(), slices);
  // Out of order, as workers take blocks, and the last slice short.
  for (std::int64_t index : {slices - 1, std::int64_t{0}, slices / 2, std::int64_t{1}}) {
    SCOPED_TRACE(index);
    const cores::SliceBytes r = reader.read(index);
    ASSERT_TRUE(r.whole());
    const std::size_t from = static_cast<std::size_t>(index) * kPieceBytes;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bytes), r.size),
              bytes.substr(from, kPieceBytes));
  }
  EXPECT_EQ(reader.read(slices).size, 0u);
  EXPECT_EQ(reader.read(-1).size, 0u);
}

TEST(CaptureSlices, WorkersDecodeTheCaptureOpened) {
  const std::string bytes = random_traffic_capture(7, 40);
  for (bool viewed : {false, true}) {
    for (bool rom : {false, true}) {
      SCOPED_TRACE(std::to_string(viewed) + " " + std::to_string(rom));
      OpenedCapture f(bytes);
      ASSERT_TRUE(f.opened);
      bool read_all = false;
      const std::uint64_t slices = cores::viewed_slices();
      expect_same_files(decode_in_parallel(f.readers(4, viewed), f.capture.length(), rom,
                                           small_grid(), &read_all),
                        decode_with_product(bytes, rom));
      EXPECT_TRUE(read_all);
#if defined(__linux__)
      EXPECT_EQ(cores::viewed_slices() > slices, viewed) << "the slices were not viewed so";
#else
      EXPECT_EQ(cores::viewed_slices(), slices);
#endif
    }
  }
}

#if !defined(_WIN32)
// Windows neither renames over nor deletes a file another program holds open without sharing
// its deletion, and its C library opens files so.

TEST(CaptureSlices, WorkersReadTheCaptureOpenedAfterItsNameWentToAnother) {
  const std::string opened_bytes = random_traffic_capture(11, 40);
  const std::string other_bytes = random_traffic_capture(12, 50);
  ASSERT_NE(decode_with_product(opened_bytes, true).control,
            decode_with_product(other_bytes, true).control);
  for (bool viewed : {false, true}) {
    for (const auto& c : name_takings()) {
      SCOPED_TRACE(std::string(c.name) + (viewed ? " viewed" : ""));
      OpenedCapture f(opened_bytes);
      ASSERT_TRUE(f.opened);
      c.take(f.dir / "tmp_ravu.bin", other_bytes);
      ASSERT_EQ(read_file(f.dir / "tmp_ravu.bin"), other_bytes);
      bool read_all = false;
      // Workers made after the name went, in the folder, where the name now finds the other file.
      InDirectory here(f.dir.path());
      expect_same_files(decode_in_parallel(f.readers(4, viewed), f.capture.length(), true,
                                           small_grid(), &read_all),
                        decode_with_product(opened_bytes, true));
      EXPECT_TRUE(read_all);
    }
  }
}

TEST(CaptureSlices, CaptureCutShortStopsTheDecodeAtThePieceCut) {
  const std::string bytes = random_traffic_capture(5, 30);
  for (bool viewed : {false, true}) {
    for (std::size_t cut : {kPieceBytes * 3, kPieceBytes * 7 + 10, bytes.size() - 1}) {
      SCOPED_TRACE(std::to_string(cut) + (viewed ? " viewed" : ""));
      OpenedCapture f(bytes);
      ASSERT_TRUE(f.opened);
      fs::resize_file(f.dir / "tmp_ravu.bin", cut);
      bool read_all = true;
      expect_same_files(
          decode_in_parallel(f.readers(3, viewed), f.capture.length(), true, small_grid(),
                             &read_all),
          decode_with_product(bytes.substr(0, cut / kPieceBytes * kPieceBytes), true));
      EXPECT_FALSE(read_all);
    }
  }
}
#endif

}  // namespace
}  // namespace i2c::testing
