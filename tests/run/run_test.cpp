// Whole runs in a temporary folder: the files, the messages, the key waits.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "cores/slice_reader.h"
#include "cores/thread_policy.h"
#include "output/messages.h"
#include "platform/text_streams.h"
#include "run/parallel_decode.h"
#include "support/capture_builder.h"
#include "support/run_fixture.h"

namespace i2c::testing {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif

// Console text of a two-byte random read from device A0 at memory address 10, with LF line ends.
// The second address is A1 because the read bit is set, and the last byte is followed by NACK.
const char kRandomReadConsole[] =
    "\nSTART\nSlaveADR A0 WR\nACK\n10\nACK\n\nSTART\nSlaveADR A1 RD\nACK\n12\nACK\n34\nNACK\n"
    "\nSTOP\n";
// The same lines with CR LF ends, as the control file must hold them byte for byte.
const char kRandomReadControl[] =
    "\r\nSTART\r\nSlaveADR A0 WR\r\nACK\r\n10\r\nACK\r\n\r\nSTART\r\nSlaveADR A1 RD\r\nACK\r\n"
    "12\r\nACK\r\n34\r\nNACK\r\n\r\nSTOP\r\n";

// At the builder's default of 3 samples per bit this is 148 samples, 296 bytes: 2 idle, 2 for
// START, 54 for two bytes with ACK, 4 for the repeated START, 81 for three bytes with ACK or NACK,
// 3 for STOP and 2 idle.
std::string random_read_capture() {
  return CaptureBuilder().idle().random_read(0xa0, 0x10, {0x12, 0x34}).idle().file_bytes();
}

TEST(Run, DecodesTheCaptureIntoTheControlFile) {
  RunFixture f;
  f.put("tmp_ravu.bin", random_read_capture());
  const auto r = f.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, kRandomReadConsole);
  EXPECT_EQ(f.get("I2C_ctl.txt"), kRandomReadControl);
  // The image file is created even without ROM synthesis, and stays empty.
  EXPECT_TRUE(f.exists("I2C_data.bin"));
  EXPECT_EQ(f.get("I2C_data.bin"), "");
  // One key wait, after everything was shown.
  EXPECT_EQ(r.console_at_key_waits, std::vector<std::string>{kRandomReadConsole});
  // The capture is opened for update, so the run could change it; it must come back byte for byte.
  EXPECT_EQ(f.get("tmp_ravu.bin"), random_read_capture());
}

// One way for a run to fail. `arrange` is called after both output files have been given old
// contents, so it can leave them, or replace one with something that cannot be opened.
struct FailureCase {
  const char* name;
  std::function<void(const RunFixture&)> arrange;
  std::string_view message;
  // What the output files hold afterwards; "-" for a file that must not exist.
  std::string control_after;
  // An empty string means the file was created or emptied, which differs from "-" and from the old
  // contents.
  std::string image_after;
};

// The expected contents pin the order in which files are opened: capture, control file, image. A
// capture that fails leaves both old outputs, a control file that fails leaves the old image, and
// an image that fails finds the control file already emptied.
TEST(Run, EachFailureHasItsMessageAndLeavesTheOtherFilesAlone) {
  const std::string old_control = "old control";
  const std::string old_image = "old image";
  const std::vector<FailureCase> cases = {
      {"MissingCapture", [](const RunFixture&) {}, messages::kCaptureUnreadable, old_control,
       old_image},
      {"CaptureIsAFolder",
       [](const RunFixture& f) { fs::create_directory(f.file("tmp_ravu.bin")); },
       messages::kCaptureUnreadable, old_control, old_image},
      {"EmptyCapture", [](const RunFixture& f) { f.put("tmp_ravu.bin", ""); },
       messages::kCaptureUnreadable, old_control, old_image},
      {"ControlFileCannotBeCreated",
       [](const RunFixture& f) {
         f.put("tmp_ravu.bin", random_read_capture());
         fs::remove(f.file("I2C_ctl.txt"));
         // A folder under the file's name makes creating the file fail for any user, root
         // included, which permission bits would not.
         fs::create_directory(f.file("I2C_ctl.txt"));
       },
       messages::kControlNotCreated, "-", old_image},
      {"ImageFileCannotBeCreated",
       [](const RunFixture& f) {
         f.put("tmp_ravu.bin", random_read_capture());
         fs::remove(f.file("I2C_data.bin"));
         fs::create_directory(f.file("I2C_data.bin"));
       },
       messages::kImageNotCreated, "", "-"},
  };
  for (bool rom : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (rom ? " with ROM synthesis" : ""));
      RunFixture f;
      f.put("I2C_ctl.txt", old_control);
      f.put("I2C_data.bin", old_image);
      c.arrange(f);
      const auto r = f.run(with_rom(rom));
      const std::string banner = rom ? std::string(messages::kRomBanner) : "";
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.console, banner + std::string(c.message));
      // The last wait must come after the message, or a console window could close before it is
      // read. With ROM synthesis there is an earlier wait, for the banner, which makes two.
      EXPECT_EQ(r.console_at_key_waits.back(), r.console);
      EXPECT_EQ(r.console_at_key_waits.size(), rom ? 2u : 1u);
      // The folders made by `arrange` do exist, so the test asks for a regular file; a folder
      // counts as "-".
      if (fs::is_regular_file(f.file("I2C_ctl.txt"))) {
        EXPECT_EQ(f.get("I2C_ctl.txt"), c.control_after);
      } else {
        EXPECT_EQ("-", c.control_after);
      }
      if (fs::is_regular_file(f.file("I2C_data.bin"))) {
        EXPECT_EQ(f.get("I2C_data.bin"), c.image_after);
      } else {
        EXPECT_EQ("-", c.image_after);
      }
    }
  }
}

// An output name that leads to the capture itself must not empty it: that output cannot be
// created, and the run ends as it does for any output that cannot be.
TEST(Run, OutputThatIsTheCaptureThroughALinkLeavesTheCaptureWhole) {
  const std::string capture = random_read_capture();
  for (bool symbolic : {true, false}) {
    for (bool control : {true, false}) {
      for (bool rom : {false, true}) {
        SCOPED_TRACE(std::string(control ? "I2C_ctl.txt" : "I2C_data.bin") +
                     (symbolic ? " symbolic" : " hard") + (rom ? " with ROM synthesis" : ""));
        RunFixture f;
        f.put("tmp_ravu.bin", capture);
        f.put("I2C_ctl.txt", "old control");
        f.put("I2C_data.bin", "old image");
        const fs::path link = f.file(control ? "I2C_ctl.txt" : "I2C_data.bin");
        fs::remove(link);
        std::error_code made;
        if (symbolic) {
          fs::create_symlink("tmp_ravu.bin", link, made);
        } else {
          fs::create_hard_link(f.file("tmp_ravu.bin"), link, made);
        }
        // Symbolic links on Windows need a privilege the user may not have.
        if (made && symbolic && kOnWindows) continue;
        if (made) {
          ADD_FAILURE() << "link not made: " << made.message();
          continue;
        }
        const auto r = f.run(with_rom(rom));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.console, (rom ? std::string(messages::kRomBanner) : "") +
                                 std::string(control ? messages::kControlNotCreated
                                                     : messages::kImageNotCreated));
        EXPECT_EQ(r.console_at_key_waits.size(), rom ? 2u : 1u);
        EXPECT_EQ(f.get("tmp_ravu.bin"), capture);
        if (control) {
          EXPECT_EQ(f.get("I2C_data.bin"), "old image");
        } else {
          EXPECT_EQ(f.get("I2C_ctl.txt"), "");
        }
      }
    }
  }
}

TEST(Run, ReadOnlyCaptureCannotBeOpenedForUpdate) {
  RunFixture f;
  f.put("tmp_ravu.bin", random_read_capture());
  // Replaces the permissions with read access alone, so that opening the capture for update fails
  // although it could still be read.
  fs::permissions(f.file("tmp_ravu.bin"), fs::perms::owner_read | fs::perms::group_read);
  // Root on Linux, and Wine run by root, write to read-only files all the same.
  if (can_write(f.file("tmp_ravu.bin"))) GTEST_SKIP() << "this user may write to any file";
  const auto r = f.run();
  EXPECT_EQ(r.console, messages::kCaptureUnreadable);
  EXPECT_FALSE(f.exists("I2C_ctl.txt"));
}

// A capture of one byte has no whole sample, yet it counts as readable, unlike an empty one. The
// outputs are therefore opened and lose their earlier contents.
TEST(Run, TinyCapturesCreateEmptyOutputsAndEmptyEarlierOnes) {
  // The lengths are given because the strings contain zero bytes, at which a plain literal would
  // end. They make 0, 1 and 3 whole samples; the last goes from both lines high to SCL low, which
  // is neither START nor STOP.
  for (const std::string& capture : {std::string("\x03", 1), std::string("\x03\x00\x01", 3),
                                     std::string("\x03\x00\x03\x00\x02\x00", 6)}) {
    SCOPED_TRACE(capture.size());
    RunFixture f;
    f.put("tmp_ravu.bin", capture);
    f.put("I2C_ctl.txt", "from an earlier run");
    f.put("I2C_data.bin", "from an earlier run");
    const auto r = f.run(with_rom(true));
    EXPECT_EQ(r.console, messages::kRomBanner);
    EXPECT_EQ(r.console_at_key_waits.size(), 2u);
    EXPECT_EQ(f.get("I2C_ctl.txt"), "");
    EXPECT_EQ(f.get("I2C_data.bin"), "");
  }
}

#if defined(__linux__)
TEST(Run, ControlFileThatCannotTakeItsBytesIsReported) {
  RunFixture f;
  f.put("tmp_ravu.bin", random_read_capture());
  // /dev/full can be opened but refuses every write for lack of space, so the failure appears
  // while writing and not when the file is created.
  fs::create_symlink("/dev/full", f.file("I2C_ctl.txt"));
  const auto r = f.run();
  EXPECT_EQ(r.status, 0);
  // The console text is complete and the message follows it: a control file that fails does not
  // cut the console short.
  EXPECT_EQ(r.console, std::string(kRandomReadConsole) + std::string(messages::kControlNotWritten));
  EXPECT_EQ(r.console_at_key_waits, std::vector<std::string>{r.console});
}
#endif

TEST(Run, CaptureReadInPiecesGivesTheSameFiles) {
  // Seven samples per bit give each read 399 samples. Twenty reads and 5 idle samples make 15971
  // bytes with the odd one, so even the largest limit below, 4096, needs four pieces.
  CaptureBuilder capture(7);
  capture.with_noise(3).idle(5);
  for (int i = 0; i < 20; ++i) capture.random_read(0xa0, static_cast<std::uint8_t>(i), {1, 2, 3});
  std::string bytes = capture.file_bytes() + "\x01";  // a trailing odd byte is ignored
  RunFixture whole;
  whole.put("tmp_ravu.bin", bytes);
  const auto expected = whole.run(with_rom(true));
  // Without image bytes the comparisons of I2C_data.bin below would prove nothing.
  ASSERT_FALSE(whole.get("I2C_data.bin").empty());
  // Odd limits are rounded down to even, so that no sample is split between two pieces: a limit
  // of 1 reads one sample at a time.
  for (std::size_t limit : {1u, 2u, 3u, 6u, 7u, 999u, 1000u, 4096u}) {
    SCOPED_TRACE(limit);
    RunFixture pieces;
    pieces.put("tmp_ravu.bin", bytes);
    RunSettings settings = with_rom(true);
    settings.piece_bytes = limit;
    const auto r = pieces.run(settings);
    EXPECT_EQ(r.console, expected.console);
    EXPECT_EQ(r.console_at_key_waits, expected.console_at_key_waits);
    EXPECT_EQ(pieces.get("I2C_ctl.txt"), whole.get("I2C_ctl.txt"));
    EXPECT_EQ(pieces.get("I2C_data.bin"), whole.get("I2C_data.bin"));
  }
}

TEST(Run, PieceBoundaryAtEveryPositionOfAShortCapture) {
  const std::string bytes = random_read_capture() + "\x02";
  TempDir dir;
  write_file(dir / "tmp_ravu.bin", bytes);
  // The capture has 297 bytes with the odd one, so the limits go from 1 to 298. The last takes in
  // the whole file; 297 is rounded down to 296 and leaves the odd byte over.
  for (std::size_t limit = 1; limit <= bytes.size() + 1; ++limit) {
    SCOPED_TRACE(limit);
    // A console file of our own: some C libraries run out of temporary files after a few dozen.
    std::FILE* console = std::fopen((dir / "console").string().c_str(), "w+b");
    ASSERT_NE(console, nullptr);
    RunSettings settings;
    settings.console = console;
    settings.piece_bytes = limit;
    {
      InDirectory here(dir.path());
      EXPECT_EQ(run_program(settings), 0);
    }
    // Closing writes out what stdio still holds; the console file must not be read before that.
    std::fclose(console);
    EXPECT_EQ(read_file(dir / "console"), kRandomReadConsole);
    EXPECT_EQ(read_file(dir / "I2C_ctl.txt"), kRandomReadControl);
  }
}

// Small pieces and blocks, so that a short capture is decoded on several threads.
RunSettings on_threads(bool rom_synthesis, unsigned threads) {
  RunSettings settings = with_rom(rom_synthesis);
  settings.piece_bytes = 256;
  settings.slices_per_block = 2;
  settings.parallel_from_bytes = 0;
  settings.decode_threads = threads;
  return settings;
}

std::string many_random_reads(int reads) {
  CaptureBuilder capture(5);
  capture.with_noise(11).idle(5);
  for (int i = 0; i < reads; ++i) {
    // The memory address wraps after 256 reads: read 256 uses address 0 again.
    capture.random_read(0xa0, static_cast<std::uint8_t>(i), {1, static_cast<std::uint8_t>(i), 3});
    if (i % 3 == 0) capture.stop().stop();  // STOPs that repeat, across the cut points too
    // Gaps of 1 to 4 samples keep shifting the transfers against the fixed piece boundaries.
    capture.idle(1 + i % 4);
  }
  return capture.file_bytes();
}

TEST(Run, DecodedOnSeveralThreadsGivesTheSameFiles) {
  const std::string bytes = many_random_reads(300) + "\x01";
  for (const auto& [viewed, rom] : {std::pair{true, false}, std::pair{true, true},
                                    std::pair{false, false}, std::pair{false, true}}) {
    SCOPED_TRACE(std::to_string(rom) + (viewed ? " viewed" : " read"));
    RunFixture one;
    one.put("tmp_ravu.bin", bytes);
    std::uint64_t runs = cores::parallel_runs();
    PlacedRuns placed = placed_runs();
    const auto expected = one.run(on_threads(rom, 1));
    EXPECT_EQ(cores::parallel_runs(), runs) << "one thread went parallel";
    for (unsigned threads : {2u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      RunFixture f;
      f.put("tmp_ravu.bin", bytes);
      RunSettings settings = on_threads(rom, threads);
      settings.view_capture = viewed;
      const std::uint64_t slices = cores::viewed_slices();
      const auto r = f.run(settings);
      EXPECT_EQ(cores::parallel_runs(), ++runs) << "the decode did not go parallel";
#if defined(__linux__)
      // The workers read the capture in place.
      EXPECT_EQ(cores::viewed_slices() > slices, viewed);
#else
      EXPECT_EQ(cores::viewed_slices(), slices);
#endif
      // The control file, on disk, is written at places by the workers, and so is the console,
      // a file, where its stream stores the lines as they are made.
      const PlacedRuns now = placed_runs();
      EXPECT_EQ(now.control, ++placed.control) << "the control file was written in order";
      if (!platform::kTextStreamsStoreCrLf) ++placed.console;
      EXPECT_EQ(now.console, placed.console) << "the console was written in order";
      EXPECT_EQ(r.console, expected.console);
      EXPECT_EQ(r.console_at_key_waits, expected.console_at_key_waits);
      EXPECT_EQ(f.get("I2C_ctl.txt"), one.get("I2C_ctl.txt"));
      EXPECT_EQ(f.get("I2C_data.bin"), one.get("I2C_data.bin"));
    }
  }
}

#if defined(__linux__)
TEST(Run, ImageThatCannotTakeItsBytesEndsTheRunAtTheSameByteOnThreads) {
  // More image bytes than the image stream holds, so a write fails partway through the capture.
  const std::string bytes = many_random_reads(3000);
  std::vector<std::string> consoles;
  std::vector<std::string> controls;
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    RunFixture f;
    f.put("tmp_ravu.bin", bytes);
    fs::create_symlink("/dev/full", f.file("I2C_data.bin"));
    const auto r = f.run(on_threads(true, threads));
    const std::string message(messages::kImageNotWritten);
    ASSERT_GT(r.console.size(), message.size());
    EXPECT_EQ(r.console.substr(r.console.size() - message.size()), message);
    EXPECT_EQ(r.console_at_key_waits.size(), 2u);  // the banner's and the message's
    consoles.push_back(r.console);
    controls.push_back(f.get("I2C_ctl.txt"));
  }
  EXPECT_EQ(consoles[0], consoles[1]);
  EXPECT_EQ(controls[0], controls[1]);
  EXPECT_LT(controls[0].size(), 2 * consoles[0].size());  // the run ended partway
}
#endif

#if defined(__GLIBC__)
// The capture is cut short by another program while it is read in pieces: here the console does
// it, when the first line reaches it.
TEST(Run, CaptureCutShortWhileReadInPiecesIsReported) {
  CaptureBuilder capture;
  capture.idle();
  for (int i = 0; i < 200; ++i) capture.random_read(0xa0, static_cast<std::uint8_t>(i), {1, 2});
  TempDir dir;
  write_file(dir / "tmp_ravu.bin", capture.file_bytes());
  struct Cutter {
    fs::path capture;
    bool cut = false;
    std::string shown;
  } cutter;
  cutter.capture = dir / "tmp_ravu.bin";
  cookie_io_functions_t io{};
  io.write = [](void* cookie, const char* bytes, std::size_t size) -> ssize_t {
    auto* c = static_cast<Cutter*>(cookie);
    if (!c->cut) fs::resize_file(c->capture, 8192);
    c->cut = true;
    c->shown.append(bytes, size);
    return static_cast<ssize_t>(size);
  };
  std::FILE* console = fopencookie(&cutter, "w", io);
  RunSettings settings;
  settings.console = console;
  settings.console_passing = io::StreamWriter::Passing::EachLine;
  settings.piece_bytes = 4096;
  int waits = 0;
  settings.wait_for_key = [&] { ++waits; };
  {
    InDirectory here(dir.path());
    EXPECT_EQ(run_program(settings), 0);
  }
  std::fclose(console);
  EXPECT_EQ(waits, 1);
  const std::string message(messages::kCaptureUnreadable);
  ASSERT_GT(cutter.shown.size(), message.size());
  EXPECT_EQ(cutter.shown.substr(cutter.shown.size() - message.size()), message);
  // What was decoded before the cut is in the control file.
  EXPECT_EQ(read_file(dir / "I2C_ctl.txt").substr(0, 9), "\r\nSTART\r\n");
}
#endif

}  // namespace
}  // namespace i2c::testing
