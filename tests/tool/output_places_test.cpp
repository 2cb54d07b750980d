// Where an output of i2c-capture goes: a regular file is replaced whole and keeps its permission
// bits, a link is followed and stays, a FIFO or a device is written in place, "-" is standard
// output. Devices are tried only in a private mount namespace with a /dev of its own: a fault
// here would otherwise replace the machine's /dev/null. POSIX only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {
namespace {

namespace fs = std::filesystem;

const std::string kExample = std::string(I2C_SOURCE_DIR) + "/examples/tmp_ravu.bin";

ToolResult tool(const std::vector<std::string>& args, const TempDir& dir) {
  return run_tool(I2C_CAPTURE_PROGRAM, args, dir.path());
}

// Raw samples of the example's first lines, for convert.
void write_raw_input(const TempDir& dir) {
  const std::string words = read_file(kExample);
  std::string bytes;
  for (std::size_t i = 0; i < words.size(); i += 2) bytes += words[i];
  write_file(dir / "in.raw", bytes);
}

// Every subcommand's outputs, each writing OUT.
struct Writer {
  const char* name;
  std::vector<std::string> args;
};
const std::vector<Writer>& writers() {
  static const std::vector<Writer> all{
      {"convert",
       {"convert", "in.raw", "--format", "raw", "--unitsize", "1", "--scl", "0", "--sda", "1", "-o",
        "OUT"}},
      {"export", {"export", kExample, "--samplerate", "1M", "-o", "OUT"}},
      {"transfers", {"transfers", kExample, "-o", "OUT"}},
      {"timing", {"timing", kExample, "--samplerate", "1M", "-o", "OUT"}},
      {"decode", {"decode", kExample, "-o", "OUT"}},
      {"smbus", {"smbus", kExample, "-o", "OUT"}},
      {"eeprom image", {"eeprom", kExample, "--chip", "24c02", "-o", "OUT"}},
      {"eeprom map", {"eeprom", kExample, "--chip", "24c02", "-o", "i.bin", "--map", "OUT"}},
      {"eeprom report", {"eeprom", kExample, "--chip", "24c02", "-o", "i.bin", "--report", "OUT"}},
  };
  return all;
}

// Writes its listing, with no summary apart.
bool is_listing(const Writer& w) {
  return w.args[0] == "transfers" || w.args[0] == "decode" || w.args[0] == "smbus" ||
         w.args[0] == "timing";
}

std::vector<std::string> writing(const Writer& w, const std::string& out) {
  std::vector<std::string> args = w.args;
  for (std::string& a : args) {
    if (a == "OUT") a = out;
  }
  return args;
}

// What the writer puts in a plain new file.
std::string plain_output(const Writer& w) {
  TempDir dir;
  write_raw_input(dir);
  const ToolResult r = tool(writing(w, "plain"), dir);
  EXPECT_EQ(r.status, 0) << w.name << ": " << r.err;
  return read_file(dir / "plain");
}

std::vector<std::string> names_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputPlaces, ReplacedFileKeepsItsPermissionBitsAndALinkIsFollowed) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    const std::string expected = plain_output(w);
    TempDir dir;
    write_raw_input(dir);
    write_file(dir / "private", "old");
    chmod((dir / "private").c_str(), 0600);
    ASSERT_EQ(tool(writing(w, "private"), dir).status, 0);
    EXPECT_EQ(read_file(dir / "private"), expected);
    EXPECT_EQ(fs::status(dir / "private").permissions() & fs::perms::mask, fs::perms(0600));

    write_file(dir / "target", "old");
    fs::create_symlink("target", dir / "link");
    ASSERT_EQ(tool(writing(w, "link"), dir).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(read_file(dir / "target"), expected);

    fs::create_symlink("sub/../made", dir / "dangling");
    fs::create_directory(dir / "sub");
    ASSERT_EQ(tool(writing(w, "dangling"), dir).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(read_file(dir / "made"), expected);
    for (const std::string& name : names_in(dir)) EXPECT_EQ(name.find(".part-"), std::string::npos);
  }
}

// The temporary name beside an output of the longest name a file may have is cut to fit.
TEST(OutputPlaces, NamesOfEveryLengthUpToTheLongest) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    write_raw_input(dir);
    for (const std::size_t length : {200u, 239u, 250u, 255u}) {
      const std::string name = std::string(length - 6, 'n') + "\xc3\xa9.bin";
      const ToolResult r = tool(writing(w, name), dir);
      EXPECT_EQ(r.status, 0) << length << ": " << r.err;
      EXPECT_TRUE(fs::exists(dir / name)) << length;
    }
    for (const std::string& name : names_in(dir)) EXPECT_EQ(name.find(".part-"), std::string::npos);
  }
}

TEST(OutputPlaces, FifoIsWrittenInPlaceInOrder) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    const std::string expected = plain_output(w);
    TempDir dir;
    write_raw_input(dir);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = read_file(dir / "fifo"); });
    const ToolResult r = tool(writing(w, "fifo"), dir);
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(got, expected);
    EXPECT_EQ(fs::status(dir / "fifo").type(), fs::file_type::fifo);
  }
}

TEST(OutputPlaces, DashIsStandardOutputCarryingOnlyTheOutput) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    const std::string expected = plain_output(w);
    TempDir dir;
    write_raw_input(dir);
    const ToolResult r = tool(writing(w, "-"), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    if (!is_listing(w)) {
      EXPECT_NE(r.err, "") << "the summary goes to standard error";
    }
  }
}

// Runs `script` with a throw-away tmpfs on /dev holding null, full and zero; false when this
// machine gives no private mount namespace (not root, no unshare).
bool run_in_private_dev(const TempDir& dir, const std::string& script, ToolResult& result) {
  const std::string setup =
      "mount -t tmpfs tmpfs /dev || exit 77; mknod -m 666 /dev/null c 1 3 && "
      "mknod -m 666 /dev/full c 1 7 && mknod -m 666 /dev/zero c 1 5 || exit 77; ";
  result = run_tool("/usr/bin/unshare",
                    {"-m", "--propagation", "private", "sh", "-c", setup + script}, dir.path());
  return result.exited && result.status != 77 &&
         !(result.status == 1 && result.err.find("unshare") != std::string::npos);
}

std::string quoted(const std::vector<std::string>& args) {
  std::string line = "'" I2C_CAPTURE_PROGRAM "'";
  for (const std::string& a : args) line += " '" + a + "'";
  return line;
}

TEST(OutputPlaces, DevicesAreWrittenInPlaceAndStayDevices) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    write_raw_input(dir);
    ToolResult r;
    // /dev/stdout leads, through /proc/self/fd/1, to a pipe that no path names.
    const std::string expected = plain_output(w);
    ToolResult piped;
    if (run_in_private_dev(dir,
                           "ln -s /proc/self/fd/1 /dev/stdout; " +
                               quoted(writing(w, "/dev/stdout")) + " 2>/dev/null | cat",
                           piped)) {
      // The output, then the summary, which this name does not move to standard error.
      EXPECT_TRUE(piped.out.rfind(expected, 0) == 0) << piped.err;
    }
    const std::string script = quoted(writing(w, "/dev/null")) +
                               " || exit 3; test -c /dev/null || exit 4; " +
                               quoted(writing(w, "/dev/full")) + "; echo \"status $?\"";
    if (!run_in_private_dev(dir, script, r))
      GTEST_SKIP() << "no private mount namespace: " << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("status 1"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("/dev/full: cannot write: No space left on device"), std::string::npos)
        << r.err;
  }
}

// The image, map and report of eeprom are all complete before any is put in place.
TEST(EepromOutputs, NoneIsReplacedWhenAnotherCannotBeWritten) {
  struct Case {
    const char* name;
    std::string redirected;  // the run's arguments after the capture and chip
  };
  const std::vector<Case> cases{
      {"report on a full device", "-o img --map map --report /dev/full"},
      {"map on a full device", "-o img --map /dev/full --report report"},
      {"report on a full file system", "-o img --map map --report small/report"},
      {"summary on a full device", "-o img --map map --report report >/dev/full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const char* name : {"img", "map", "report"}) write_file(dir / name, "old");
    fs::create_directory(dir / "small");
    ToolResult r;
    const std::string script =
        "mount -t tmpfs -o size=4k tmpfs small && head -c 4096 /dev/zero >small/fill "
        "2>/dev/null; " +
        quoted({"eeprom", kExample, "--chip", "24c02"}) + " " + c.redirected +
        "; status=$?; umount small; exit $status";
    if (!run_in_private_dev(dir, script, r))
      GTEST_SKIP() << "no private mount namespace: " << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    for (const char* name : {"img", "map", "report"})
      EXPECT_EQ(read_file(dir / name), "old") << name;
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"img", "map", "report", "small"}));
  }
}

// Of eeprom's outputs, complete, one cannot be put in place (a mount point cannot be renamed
// over): those put in place before it are put back as they were, one that was not there removed.
TEST(EepromOutputs, EarlierOnesPutBackWhenALaterOneCannotBePutInPlace) {
  for (const bool image_was_there : {true, false}) {
    SCOPED_TRACE(image_was_there ? "every output there before" : "no image before");
    TempDir dir;
    for (const char* name : {"img", "map", "report", "held"}) write_file(dir / name, "old");
    if (!image_was_there) fs::remove(dir / "img");
    ToolResult r;
    const std::string script = "mount --bind held report || exit 77; " +
                               quoted({"eeprom", kExample, "--chip", "24c02", "-o", "img", "--map",
                                       "map", "--report", "report"}) +
                               "; status=$?; umount report; exit $status";
    if (!run_in_private_dev(dir, script, r))
      GTEST_SKIP() << "no private mount namespace: " << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("i2c-capture: report: cannot put the finished file in place: "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("; the outputs before it were put back as they were"), std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(dir / "map"), "old");
    EXPECT_EQ(read_file(dir / "report"), "old");
    EXPECT_EQ(fs::exists(dir / "img"), image_was_there);
    if (image_was_there) {
      EXPECT_EQ(read_file(dir / "img"), "old");
    }
    EXPECT_EQ(names_in(dir), image_was_there
                                 ? (std::vector<std::string>{"held", "img", "map", "report"})
                                 : (std::vector<std::string>{"held", "map", "report"}));
  }
}

// A Saleae export of version 0: channel 0 (SCL) and 1 (SDA) each toggling a few times.
void write_saleae_folder(const fs::path& folder) {
  fs::create_directory(folder);
  for (int channel = 0; channel < 2; ++channel) {
    std::string bytes = "<SALEAE>";
    const auto put = [&](const auto& value) {
      bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    put(std::int32_t{0});
    put(std::int32_t{0});
    put(std::uint32_t{1});  // starts high
    put(0.0);
    put(1.0e-3);
    put(std::uint64_t{4});
    for (double t : {1e-4, 2e-4, 3e-4, 4e-4}) put(t + channel * 5e-5);
    write_file(folder / ("digital_" + std::to_string(channel) + ".bin"), bytes);
  }
}

// An output that is a file read, however it is named (standard input, a file in a folder read as
// one capture), is refused before it replaces anything, naming both.
TEST(OutputPlaces, OutputThatIsAnInputIsRefusedAndTheInputKept) {
  struct Case {
    const char* name;
    std::string command;  // run by sh in a folder holding cap.bin, in.vcd and v1c/
    const char* input;    // as the message names it
    const char* kept;
  };
  const std::string lines = " --scl 0 --sda 1 --samplerate 1M ";
  const std::vector<Case> cases{
      {"transfers from standard input", "transfers - -o cap.bin <cap.bin", "standard input",
       "cap.bin"},
      {"decode from standard input", "decode - -o cap.bin <cap.bin", "standard input", "cap.bin"},
      {"timing from standard input", "timing - -o cap.bin <cap.bin", "standard input", "cap.bin"},
      {"eeprom from standard input", "eeprom - --chip 24c02 -o cap.bin <cap.bin", "standard input",
       "cap.bin"},
      {"eeprom map from standard input", "eeprom - --chip 24c02 -o i.bin --map cap.bin <cap.bin",
       "standard input", "cap.bin"},
      {"export from standard input", "export - --samplerate 1M -o cap.bin <cap.bin",
       "standard input", "cap.bin"},
      {"convert of a VCD from standard input", "convert - -o in.vcd <in.vcd", "standard input",
       "in.vcd"},
      {"transfers of a Saleae folder", "transfers v1c" + lines + "-o v1c/digital_1.bin",
       "v1c/digital_1.bin", "v1c/digital_1.bin"},
      {"decode of a Saleae folder", "decode v1c" + lines + "-o v1c/digital_1.bin",
       "v1c/digital_1.bin", "v1c/digital_1.bin"},
      {"timing of a Saleae folder", "timing v1c" + lines + "-o v1c/digital_0.bin",
       "v1c/digital_0.bin", "v1c/digital_0.bin"},
      {"report of a Saleae folder", "report v1c" + lines + "-o v1c/digital_1.bin",
       "v1c/digital_1.bin", "v1c/digital_1.bin"},
      {"eeprom of a Saleae folder", "eeprom v1c --chip 24c02" + lines + "-o v1c/digital_1.bin",
       "v1c/digital_1.bin", "v1c/digital_1.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::copy_file(kExample, dir / "cap.bin");
    ASSERT_EQ(tool({"export", "cap.bin", "--samplerate", "1M", "-o", "in.vcd"}, dir).status, 0);
    write_saleae_folder(dir / "v1c");
    const std::string before = read_file(dir / c.kept);
    const ToolResult r =
        run_tool("/bin/sh", {"-c", "exec '" I2C_CAPTURE_PROGRAM "' " + c.command}, dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(std::string(c.kept) + ": is the input " + c.input + " as well"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(dir / c.kept), before);
    EXPECT_FALSE(fs::exists(dir / "i.bin"));
  }
}

// The listings refuse to replace the capture they read, and only that: a file named "-" is no
// capture read from standard input.
TEST(OutputPlaces, ListingRefusesTheCaptureItselfAndOnlyIt) {
  for (const Writer& w : writers()) {
    if (!is_listing(w)) continue;
    SCOPED_TRACE(w.name);
    TempDir dir;
    fs::copy_file(kExample, dir / "cap.bin");
    std::vector<std::string> args = writing(w, "cap.bin");
    args[1] = "cap.bin";
    const ToolResult refused = tool(args, dir);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("-o cap.bin: that is the capture itself"), std::string::npos)
        << refused.err;
    EXPECT_EQ(read_file(dir / "cap.bin"), read_file(kExample));

    write_file(dir / "-", "old");
    args = writing(w, "./-");
    args[1] = "-";
    const ToolResult piped = run_tool("/bin/sh", {"-c", quoted(args) + " <cap.bin"}, dir.path());
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(read_file(dir / "-"), plain_output(w));
  }
}

// Of eeprom's outputs none is replaced when one of them names a folder: that is refused before
// the run.
TEST(EepromOutputs, NoneIsReplacedWhenOneNamesAFolder) {
  for (const char* outputs : {"-o img --map folder", "-o img --map map --report folder",
                              "-o img --report folder/", "-o folder --map map"}) {
    SCOPED_TRACE(outputs);
    TempDir dir;
    for (const char* name : {"img", "map"}) write_file(dir / name, "old");
    fs::create_directory(dir / "folder");
    const ToolResult r =
        run_tool("/bin/sh", {"-c", quoted({"eeprom", kExample, "--chip", "24c02"}) + " " + outputs},
                 dir.path());
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("folder"), std::string::npos) << r.err;
    for (const char* name : {"img", "map"}) EXPECT_EQ(read_file(dir / name), "old") << name;
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"folder", "img", "map"}));
  }
}

// A summary that cannot be written is a failure, and the output is then left as it was.
TEST(OutputPlaces, UnwrittenSummaryFailsAndReplacesNothing) {
  for (const Writer& w : writers()) {
    if (is_listing(w)) continue;  // no summary apart
    for (const char* redirect : {">/dev/full", ">&-"}) {
      SCOPED_TRACE(std::string(w.name) + " " + redirect);
      TempDir dir;
      write_raw_input(dir);
      write_file(dir / "out", "old");
      ToolResult r;
      const std::string script = quoted(writing(w, "out")) + " " + redirect;
      if (!run_in_private_dev(dir, script, r)) GTEST_SKIP() << "no private mount namespace";
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("standard output: cannot write the summary"), std::string::npos)
          << r.err;
      EXPECT_EQ(read_file(dir / "out"), "old");
    }
  }
}

}  // namespace
}  // namespace i2c::testing
