// i2c-capture eeprom end to end: the files it writes, its summary, and what it leaves on errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/capture_builder.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {
namespace {

// Standard output is a text stream: on Windows its lines end in CR LF, here taken as LF.
ToolResult eeprom(const std::vector<std::string>& args, const TempDir& dir) {
  std::vector<std::string> all{"eeprom"};
  all.insert(all.end(), args.begin(), args.end());
  ToolResult r = run_tool(I2C_CAPTURE_PROGRAM, all, dir.path());
#ifdef _WIN32
  for (std::string* text : {&r.out, &r.err}) {
    // Only the CR of a CR LF pair goes. After the erase, `at` points at the LF, and the search
    // goes on from there.
    for (std::size_t at = text->find("\r\n"); at != std::string::npos;
         at = text->find("\r\n", at)) {
      text->erase(at, 1);
    }
  }
#endif
  return r;
}

// Names only, folders included. Being a set, it compares without regard to listing order, and an
// unexpected extra file makes it differ.
std::set<std::string> files_in(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A 24c02's traffic: 16 bytes read from 0x00, a byte written at 0x20 and read back differently,
// a current-address read after it, and a transfer to another device. `conflict_sample` is where
// the byte read back was taken.
std::string small_capture(std::uint64_t* conflict_sample = nullptr) {
  // The bytes are chosen so that each count in the summary can be worked out by hand: 16 + 2 known
  // bytes, one conflict and one foreign transfer.
  CaptureBuilder b;
  b.idle();
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 16; ++i) bytes.push_back(static_cast<std::uint8_t>(0xa0 + i));
  b.random_read(0xa0, 0x00, bytes);
  b.start().byte(0xa0).ack().byte(0x20).ack().byte(0x5a).ack().stop();
  // No address is sent here. The write at 0x20 left the device's counter at 0x21, which is where
  // 0x77 belongs.
  b.start().byte(0xa1).ack().byte(0x77).nack().stop();  // from 0x21
  // Reads 0x5b from 0x20, where 0x5a was written, which makes the single conflict.
  b.start().byte(0xa0).ack().byte(0x20).ack().start().byte(0xa1).ack().byte(0x5b);
  // This must come before the nack and stop, since they add samples and would move the end of the
  // capture away from the data byte.
  if (conflict_sample != nullptr) *conflict_sample = b.size() - 2;  // its eighth bit's SCL high
  b.nack().stop();
  // 0xd0 is address 0x68 with the write bit, so it counts as a transfer to another device.
  b.start().byte(0xd0).ack().byte(0x00).ack().stop();
  return b.file_bytes();
}

TEST(EepromCommand, WritesImageMapReportAndSummary) {
  TempDir dir;
  std::uint64_t sample = 0;
  write_file(dir / "tmp_ravu.bin", small_capture(&sample));
  const std::string at = std::to_string(sample);
  // Neither a capture nor -o is given, so the run also covers the default names tmp_ravu.bin and
  // eeprom.bin.
  const auto r = eeprom({"--chip", "24c02", "--map", "map.bin", "--report", "report.json"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // 0x20 was written and then read, yet it counts only as read: hence 18 read and 0 written.
  EXPECT_EQ(r.out,
            "24c02 at 0x50: 18 of 256 bytes known (18 read, 0 written), 1 conflict, 0 bytes read "
            "from an unknown address, 1 transfer to other devices\n"
            "0x000-0x00f read\n"
            "0x020-0x021 read\n"
            "conflict at 0x020: was 0x5a, now 0x5b, sample " +
                at + "\n");

  // Unknown bytes hold 0xff in the image when --fill is not given, and 0 in the map.
  std::string image(256, '\xff');
  std::string map(256, '\0');
  for (std::size_t i = 0; i < 16; ++i) {
    image[i] = static_cast<char>(0xa0 + i);
    map[i] = 1;
  }
  // After a conflict the image keeps the later value, 0x5b, not the 0x5a written first.
  image[0x20] = 0x5b;
  image[0x21] = 0x77;
  map[0x20] = map[0x21] = 1;
  EXPECT_EQ(read_file(dir / "eeprom.bin"), image);
  EXPECT_EQ(read_file(dir / "map.bin"), map);
  // The report gives numbers in decimal: device 80 is 0x50, address 32 is 0x20, and the values 90
  // and 91 are 0x5a and 0x5b.
  EXPECT_EQ(read_file(dir / "report.json"),
            "{\"chip\": \"24c02\", \"device\": 80, \"size\": 256, \"known\": 18, \"read\": 18, "
            "\"written\": 0, \"unplaced_reads\": 0, \"ignored_transfers\": 1, "
            "\"incomplete_transfers\": 0, \"conflicts\": [\n"
            "  {\"address\": 32, \"was\": 90, \"now\": 91, \"sample\": " +
                at +
                "}\n"
                "]}\n");
  EXPECT_EQ(files_in(dir),
            (std::set<std::string>{"tmp_ravu.bin", "eeprom.bin", "map.bin", "report.json"}));
}

TEST(EepromCommand, NamedFilesFillAndCounter) {
  TempDir dir;
  CaptureBuilder b;
  // The address byte 0xa9 is 0x54 with the read bit, the same device as --device 84. No word
  // address is sent, so only --counter can place the two bytes.
  b.idle().start().byte(0xa9).ack().byte(0x12).ack().byte(0x34).nack().stop();  // 0x54, reads
  write_file(dir / "bus.bin", b.file_bytes());
  const auto r = eeprom({"bus.bin", "--chip", "24C01", "--device", "84", "--counter", "0x7f",
                         "--fill", "0", "-o", "out.bin"},
                        dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "24c01 at 0x54: 2 of 128 bytes known (2 read, 0 written), 0 conflicts, 0 bytes read "
            "from an unknown address, 0 transfers to other devices\n"
            "0x000 read\n"
            "0x07f read\n");
  // The counter starts at 0x7f, the last byte of a 128-byte chip, so 0x12 lands there and 0x34
  // wraps round to 0x00. The remaining bytes take the --fill value 0.
  std::string image(128, '\0');
  image[0x7f] = 0x12;
  image[0x00] = 0x34;
  EXPECT_EQ(read_file(dir / "out.bin"), image);
  // With -o given no eeprom.bin appears, and without --map or --report neither of those files
  // does.
  EXPECT_EQ(files_in(dir), (std::set<std::string>{"bus.bin", "out.bin"}));
}

TEST(EepromCommand, FirstConflictsShownAllReported) {
  TempDir dir;
  CaptureBuilder b;
  b.idle();
  std::vector<std::uint8_t> first(25, 0x00);
  std::vector<std::uint8_t> second(25, 0x01);
  // The same 25 addresses are read twice, first as 0x00 and then as 0x01, which gives 25
  // conflicts: 20 are printed and 5 are left for the closing line.
  b.random_read(0xa0, 0x00, first).random_read(0xa0, 0x00, second);
  write_file(dir / "tmp_ravu.bin", b.file_bytes());
  for (const bool report : {false, true}) {
    std::vector<std::string> args{"--chip", "24c02"};
    if (report) args.insert(args.end(), {"--report", "r.json"});
    const auto r = eeprom(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t shown = 0;
    // The newline in front and the space after the word keep the search to the detail lines, so
    // the "25 conflicts" of the headline is not counted.
    for (std::size_t at = r.out.find("\nconflict at "); at != std::string::npos;
         at = r.out.find("\nconflict at ", at + 1)) {
      ++shown;
    }
    EXPECT_EQ(shown, 20u);
    // The closing line points to the report when one was asked for, and otherwise names the option
    // that would write it.
    EXPECT_NE(r.out.find(report ? "\nand 5 more conflicts in the report\n"
                                : "\nand 5 more conflicts (--report lists them all)\n"),
              std::string::npos)
        << r.out;
  }
  const std::string json = read_file(dir / "r.json");
  std::size_t items = 0;
  // The key appears once per conflict in the report, so counting it counts the entries; the limit
  // of 20 applies to standard output alone.
  for (std::size_t at = json.find("\"address\""); at != std::string::npos;
       at = json.find("\"address\"", at + 1)) {
    ++items;
  }
  EXPECT_EQ(items, 25u);
}

TEST(EepromCommand, WarnsOfAnUndersampledCapture) {
  // Transfers cut short within their first byte, as an undersampled capture shows them.
  TempDir dir;
  CaptureBuilder b;
  b.idle().random_read(0xa0, 0x00, {0x42});
  // Each start is followed by two bits only, and the next start cuts the transfer off. The last
  // one is ended by the stop, giving three without a full address byte.
  for (int i = 0; i < 3; ++i) b.start().bit(true).bit(false);
  b.stop();
  write_file(dir / "tmp_ravu.bin", b.file_bytes());
  const auto r = eeprom({"--chip", "24c02"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The count has to end the headline and the warning has to start the very next line.
  EXPECT_NE(r.out.find(", 3 transfers with no complete address byte\nwarning: "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("undersampled"), std::string::npos);
}

// A 16-byte page write from 0x10 on a 24c02, read back: with an 8-byte page the second half of
// the write wraps over the first, and the read shows 8 conflicts.
std::string page_write_capture() {
  // With 8-byte pages, 0xc0-0xc7 go to 0x10-0x17 and then 0xc8-0xcf wrap onto the same addresses.
  // The read finds 0xc0-0xc7 there, hence 8 conflicts; 0x18-0x1f are known from the read alone.
  // With 16-byte pages each byte lands where it is later read.
  CaptureBuilder b;
  b.idle().start().byte(0xa0).ack().byte(0x10).ack();
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 16; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(0xc0 + i));
    b.byte(bytes.back()).ack();
  }
  b.stop().random_read(0xa0, 0x10, bytes);
  return b.file_bytes();
}

TEST(EepromCommand, PartNumberSetsThePageAndOtherPagesAreTried) {
  // The generic 24c02 and the 24LC02B use 8-byte pages, so they conflict and draw the hint, while
  // the M24C02 fits without one. --page overrides the part's own page: 8 brings the conflicts back
  // on the CAT24C02. Names match in either case, and the -WI suffix is dropped from the headline.
  const struct {
    std::vector<std::string> args;
    std::string headline;  // its start
    std::string note;      // the last line, or empty for none
  } cases[] = {
      {{"--chip", "24c02"},
       "24c02 at 0x50: 16 of 256 bytes known (16 read, 0 written), 8 conflicts",
       "note: the conflicts follow page writes: with --page 16: no conflicts\n"},
      {{"--chip", "24lc02b"}, "24LC02B at 0x50: 16 of 256", "with --page 16: no conflicts\n"},
      {{"--chip", "M24C02"},
       "M24C02 at 0x50: 16 of 256 bytes known (16 read, 0 written), 0 "
       "conflicts",
       ""},
      {{"--chip", "CAT24C02-WI", "--page", "8"},
       "CAT24C02 at 0x50: 16 of 256",
       "with --page 16: no conflicts\n"},
      {{"--chip", "AT24C02C", "--page", "16"}, "AT24C02C at 0x50: 16 of 256", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    TempDir dir;
    write_file(dir / "tmp_ravu.bin", page_write_capture());
    const auto r = eeprom(c.args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.out.rfind(c.headline, 0), 0u) << r.out;
    const std::size_t note = r.out.find("note:");
    if (c.note.empty()) {
      EXPECT_EQ(note, std::string::npos) << r.out;
    } else {
      ASSERT_NE(note, std::string::npos) << r.out;
      // Comparing the tail shows that the note comes last, with nothing printed after it.
      EXPECT_EQ(r.out.substr(r.out.size() - c.note.size()), c.note) << r.out;
    }
  }
}

TEST(EepromCommand, NamesTheAddressesSeenWhenNoneIsTheDevices) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::uint8_t, int>> transfers;  // address byte, how many
    std::string note;
  };
  // Address bytes include the read/write bit, so 0xa2 is 0x51 and 0xa7 is 0x53. On a 24c04 the
  // lowest address bit selects the block, so 0x53 leads to --device 0x52. On the 24FC1025 that bit
  // is the one worth 4, which is clear in 0x51, so 0x51 is suggested as it stands. The last case
  // has ten addresses: 0x08-0x0f are listed, two are only counted, and the suggestion still finds
  // 0x50 among those two.
  const Case cases[] = {
      {{"--chip", "24c02"},
       {{0xd0, 1}, {0xa2, 3}},
       "note: no transfer went to 0x50; transfers went to 0x51 (3), 0x68 (1): try --device "
       "0x51\n"},
      // The block-select bits: the device's addresses, and the one to give with them zero.
      {{"--chip", "24c04"},
       {{0xa7, 2}},
       "to 0x50-0x51; transfers went to 0x53 (2): try --device 0x52\n"},
      {{"--chip", "24FC1025"},
       {{0xa3, 1}},
       "to 0x50, 0x54; transfers went to 0x51 (1): try --device 0x51\n"},
      {{"--chip", "24c16"},
       {{0xd0, 2}},
       "note: no transfer went to 0x50-0x57; transfers went to 0x68 (2), none of them where a "
       "24Cxx answers (0x50-0x57)\n"},
      {{"--chip", "24c02", "--device", "0x57"},
       {{0x10, 1},
        {0x12, 1},
        {0x14, 1},
        {0x16, 1},
        {0x18, 1},
        {0x1a, 1},
        {0x1c, 1},
        {0x1e, 1},
        {0x20, 1},
        {0xa0, 1}},
       "0x0f (1) and 2 more addresses: try --device 0x50\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    CaptureBuilder b;
    b.idle();
    for (const auto& [address, count] : c.transfers) {
      for (int i = 0; i < count; ++i) b.start().byte(address).ack().byte(0x00).ack().stop();
    }
    TempDir dir;
    write_file(dir / "tmp_ravu.bin", b.file_bytes());
    const auto r = eeprom(c.args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // Guards the subtraction below: a shorter output would wrap the unsigned difference, and
    // substr would throw instead of reporting the text.
    ASSERT_GE(r.out.size(), c.note.size());
    EXPECT_EQ(r.out.substr(r.out.size() - c.note.size()), c.note) << r.out;
    // Two lines are the headline and the note. No range or conflict line may appear, since no byte
    // of the device is known.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
  }
}

struct BadRun {
  std::vector<std::string> args;
  int status;
  // Searched for anywhere in the text, so a case can pin just the part that tells its error from
  // the others.
  std::string message;  // a part of standard error
};

TEST(EepromCommand, ErrorsLeaveNoFiles) {
  // The cases cover the options' values, then one file given two roles, then paths that fail to
  // open or be created. The spellings are compared as paths, not as existing files: neither m.bin
  // nor the folder sub is there. 0xA0 is refused with a hint because it is 0x50 with the
  // read/write bit's place included.
  const BadRun runs[] = {
      {{}, 2, "--chip is required: one of 24c01, 24c02"},
      {{"--chip", "24c03"}, 2, "24c01, 24c02, 24c04, 24c08, 24c16, 24c32"},
      {{"--chip", "24LC02"},
       2,
       "the nearest part numbers are 24LC02B, 24LC024, 24LC025; or give the generic chip of its "
       "size (24c01, "},
      {{"--chip", "24c02", "--device", "0xA0"}, 2, "0x50 shifted left by one"},
      {{"--chip", "24c02", "--device", "0x78"}, 2, "outside the 7-bit device addresses"},
      {{"--chip", "24c16", "--device", "0x51"}, 2, "block-select bits"},
      {{"--chip", "24c1025", "--device", "0x54"}, 2, "block-select bits"},
      {{"--chip", "24c02", "--counter", "256"}, 2, "--counter: 256 is outside the 24c02"},
      {{"--chip", "24c02", "--page", "12"}, 2, "not a power of two"},
      {{"--chip", "24c02", "--page", "512"}, 2, "larger than the 24c02"},
      {{"--chip", "24c02", "--fill", "0x100"}, 2, "--fill"},
      {{"--chip", "24c02", "-o", "tmp_ravu.bin"}, 2, "also given as CAPTURE"},
      {{"--chip", "24c02", "--map", "eeprom.bin"}, 2, "also given as -o"},
      // One file spelled two ways, existing or not yet.
      {{"--chip", "24c02", "-o", "./m.bin", "--report", "m.bin"}, 2, "also given as -o"},
      {{"--chip", "24c02", "-o", "sub/../m.bin", "--map", "m.bin"}, 2, "also given as -o"},
      {{"--chip", "24c02", "--map", "m.bin", "--report", ".//m.bin"}, 2, "also given as --map"},
      {{"--chip", "24c02", "--map", "./eeprom.bin"}, 2, "also given as -o"},
      {{"--chip", "24c02", "-o", "-", "--report", "-"}, 2, "also given as -o"},
      {{"./tmp_ravu.bin", "--chip", "24c02", "--map", "tmp_ravu.bin"}, 2, "also given as CAPTURE"},
      {{"missing.bin", "--chip", "24c02"}, 1, "missing.bin"},
      {{"--chip", "24c02", "-o", "no/such/folder/e.bin"}, 1, "e.bin"},
      {{"--chip", "24c02", "--report", "no/such/folder/r.json"}, 1, "r.json"},
  };
  for (const BadRun& run : runs) {
    std::string line;
    for (const auto& a : run.args) line += a + " ";
    SCOPED_TRACE(line);
    // A fresh folder for each run, so a file left by one case cannot hide or cause a failure in
    // the next.
    TempDir dir;
    write_file(dir / "tmp_ravu.bin", small_capture());
    // This is the default output, so a run without -o that fails late, such as on a report that
    // cannot be created, would show by replacing it.
    write_file(dir / "eeprom.bin", "earlier");
    const auto r = eeprom(run.args, dir);
    EXPECT_EQ(r.status, run.status);
    EXPECT_NE(r.err.find(run.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    // Catches outputs written before the error as well as temporary files left behind.
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"tmp_ravu.bin", "eeprom.bin"}));
    EXPECT_EQ(read_file(dir / "eeprom.bin"), "earlier");
  }
}

}  // namespace
}  // namespace i2c::testing
