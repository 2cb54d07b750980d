// The built program, run end to end without a terminal: the exact bytes it leaves behind.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <string>

#include "output/messages.h"
#include "platform/text_streams.h"
#include "support/capture_builder.h"
#include "support/decode_harness.h"
#include "support/program_runner.h"
#include "support/program_variants.h"
#include "support/temp_dir.h"

namespace i2c::testing {
namespace {

// The console is a text stream: where those store CR LF, a pipe gets CR LF as well.
std::string as_console(const std::string& text) {
  // The conversion is applied to the expected text, never to what the program printed, so a wrong
  // line end in the real output still fails the comparison.
  return platform::kTextStreamsStoreCrLf ? with_crlf(text) : text;
}

// The random read is a write of the address byte 10 to A0, then a repeated start and two bytes
// read from A1. The last byte read is answered with NACK, hence "34 NACK" before STOP.
TEST(Program, DecodesARandomReadInBothVariants) {
  const std::string lines =
      "\nSTART\nSlaveADR A0 WR\nACK\n10\nACK\n\nSTART\nSlaveADR A1 RD\nACK\n12\nACK\n34\nNACK\n"
      "\nSTOP\n";
  // The control file has CR LF on every platform, so this conversion is unconditional, unlike the
  // console's in as_console.
  const std::string control = with_crlf(lines);
  for (const auto& v : kVariants) {
    SCOPED_TRACE(v.program);
    TempDir dir;
    write_file(dir / "tmp_ravu.bin",
               CaptureBuilder(4).idle().random_read(0xa0, 0x10, {0x12, 0x34}).idle().file_bytes());
    const auto r = run_without_terminal(v.program, dir.path());
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console,
              as_console((v.rom_synthesis ? std::string(messages::kRomBanner) : "") + lines));
    EXPECT_EQ(read_file(dir / "I2C_ctl.txt"), control);
    // The image takes just the bytes read from the device: 12 and 34, but not the address byte 10
    // that was written to it.
    EXPECT_EQ(read_file(dir / "I2C_data.bin"), v.rom_synthesis ? "\x12\x34" : "");
  }
}

// The stored files were made on Linux; the same bytes must come out on every platform.
TEST(Program, ExampleCaptureGivesTheStoredFilesOnEveryPlatform) {
  const std::filesystem::path source = I2C_SOURCE_DIR;
  for (const auto& v : kVariants) {
    SCOPED_TRACE(v.program);
    TempDir dir;
    std::filesystem::copy_file(source / "examples" / "tmp_ravu.bin", dir / "tmp_ravu.bin");
    const auto r = run_without_terminal(v.program, dir.path());
    EXPECT_EQ(r.status, 0);
    // Both variants are held to one control file, since ROM synthesis makes a difference to the
    // image alone.
    EXPECT_EQ(read_file(dir / "I2C_ctl.txt"),
              read_file(source / "tests" / "golden" / "I2C_ctl.txt"));
    EXPECT_EQ(read_file(dir / "I2C_data.bin"),
              v.rom_synthesis ? read_file(source / "tests" / "golden" / "I2C_data.bin") : "");
  }
}

TEST(Program, MissingCaptureGivesTheReadMessage) {
  TempDir dir;
  const auto r = run_without_terminal(I2C_PROGRAM, dir.path());
  // The exit status is 0 even when the capture cannot be read, so the message on the console is
  // what tells this run from a complete one.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, (I2C_PROGRAM_ROM ? std::string(messages::kRomBanner) : "") +
                           std::string(messages::kCaptureUnreadable));
  EXPECT_FALSE(std::filesystem::exists(dir / "I2C_ctl.txt"));
}

TEST(Program, WriteProtectedCaptureCannotBeOpened) {
  TempDir dir;
  namespace fs = std::filesystem;
  write_file(dir / "tmp_ravu.bin", CaptureBuilder().idle().random_read(0xa0, 0, {1}).file_bytes());
  fs::permissions(dir / "tmp_ravu.bin",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The directory is opened to everyone so that the capture's own permissions are what stops the
  // run, and a missing control file cannot be put down to a directory the user may not write to.
  fs::permissions(dir.path(), fs::perms::all);
#if defined(_WIN32)
  // Wine run by root writes to read-only files all the same.
  if (can_write(dir / "tmp_ravu.bin")) GTEST_SKIP() << "this user may write to any file";
#endif
  // Root passes over permission bits, so the run needs a user to whom they apply.
  const auto r = run_as_ordinary_user(I2C_PROGRAM, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, (I2C_PROGRAM_ROM ? std::string(messages::kRomBanner) : "") +
                           std::string(messages::kCaptureUnreadable));
  EXPECT_FALSE(fs::exists(dir / "I2C_ctl.txt"));
}

#if defined(_WIN32)
TEST(Program, CaptureHeldWithoutSharingCannotBeOpened) {
  TempDir dir;
  write_file(dir / "tmp_ravu.bin", CaptureBuilder().idle().random_read(0xa0, 0, {1}).file_bytes());
  // A share mode of 0 refuses every other open of the file while this handle exists, so the handle
  // must stay open until the program has ended.
  const HANDLE held = CreateFileW((dir / "tmp_ravu.bin").wstring().c_str(), GENERIC_READ, 0,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto r = run_without_terminal(I2C_PROGRAM, dir.path());
  CloseHandle(held);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, (I2C_PROGRAM_ROM ? std::string(messages::kRomBanner) : "") +
                           std::string(messages::kCaptureUnreadable));
  EXPECT_FALSE(std::filesystem::exists(dir / "I2C_ctl.txt"));
}
#endif

TEST(Program, CaptureLargeEnoughForEveryCoreGivesTheReferenceBytes) {
  // Past the size from which the program decodes on several threads, with traffic across every
  // block, ending in the middle of a transfer.
  CaptureBuilder capture(4);
  capture.with_noise(5).idle();
  // A sample takes two bytes, so the loop ends at 20 MiB, or 10,485,760 samples. The low byte of i
  // is the address and the next one the data: i = 0x0123 reads 01 at address 23. Neighbouring
  // transfers therefore differ, and blocks joined in the wrong order would show.
  for (int i = 0; capture.size() * 2 < (std::size_t{20} << 20); ++i) {
    capture.random_read(0xa0, static_cast<std::uint8_t>(i), {static_cast<std::uint8_t>(i >> 8)});
    capture.idle(1 + i % 3);
  }
  // A start and an address byte with no stop after them leave the transfer open when the samples
  // run out.
  capture.start().byte(0xa1);
  const std::string bytes = capture.file_bytes();
  for (const auto& v : kVariants) {
    SCOPED_TRACE(v.program);
    const DecodedBytes expected = decode_with_reference(bytes, v.rom_synthesis);
    TempDir dir;
    write_file(dir / "tmp_ravu.bin", bytes);
    const auto r = run_without_terminal(v.program, dir.path());
    EXPECT_EQ(r.status, 0);
    // Plain == inside EXPECT_TRUE keeps a mismatch from printing megabytes of text.
    EXPECT_TRUE(r.console == as_console((v.rom_synthesis ? std::string(messages::kRomBanner) : "") +
                                        expected.console));
    EXPECT_TRUE(read_file(dir / "I2C_ctl.txt") == expected.control);
    EXPECT_TRUE(read_file(dir / "I2C_data.bin") == expected.image);
  }
}

TEST(Program, ClosedConsolePipeStillGivesTheWholeControlFile) {
  CaptureBuilder capture;
  capture.idle();
  for (int i = 0; i < 40000; ++i) capture.random_read(0xa0, 0x00, {0x01, 0x02, 0x03});
  // Each run has a directory of its own, as both write their outputs under the same names.
  TempDir whole;
  TempDir cut;
  write_file(whole / "tmp_ravu.bin", capture.file_bytes());
  write_file(cut / "tmp_ravu.bin", capture.file_bytes());
  const auto full = run_without_terminal(I2C_PROGRAM, whole.path());
  const auto r = run_without_terminal(I2C_PROGRAM, cut.path(), 10);
  // On POSIX systems, writing to a closed pipe raises SIGPIPE, which by default ends the process;
  // a normal exit shows that it did not.
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_GT(full.console.size(), std::size_t{2} << 20);  // more than one block
  // The measure here is the same program's undisturbed run, not the reference walker, so this
  // shows only that losing the console changes nothing in the control file.
  EXPECT_EQ(read_file(cut / "I2C_ctl.txt"), read_file(whole / "I2C_ctl.txt"));
}

}  // namespace
}  // namespace i2c::testing
