// The zip reader: archives written by sigrok, Python's zipfile, Info-ZIP and the tests' own
// writer, read member by member in pieces of several sizes; and broken archives, each refused
// with the file, the member and the byte.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <random>

#include "capture/zip/zip_archive.h"
#include "capture/zip/zip_member_reader.h"
#include "io/file_error.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace i2c::testing {
namespace {

using capture::ZipArchive;
using capture::ZipMemberReader;

// The path starts at the source directory given by I2C_SOURCE_DIR, so the fixtures are not looked
// up in the test's working directory.
const std::filesystem::path kFixtures = std::filesystem::path(I2C_SOURCE_DIR) / "tests/capture/zip";

// 40 lines of 15 bytes make 600. The fixture archives hold exactly these bytes, and the
// broken-archive messages count on that length ("600 bytes whole", "bytes 0 to 634"), so a change
// here means new fixtures and new messages.
std::string text_payload() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "sigrok session\n";
  return text;
}

// The value at i is the square of i modulo 251: 225 at 15, then 5 at 16, since 256 - 251 = 5. The
// sequence repeats after 251 bytes, which gives deflate long matches to find. The fixtures hold
// these 5000 bytes too.
std::string data_payload() {
  std::string data(5000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * i % 251);
  return data;
}

// The seed is fixed, so every run tests the same bytes and a failure can be repeated. Keeping four
// bits of each number leaves 16 byte values, so deflate has something to gain but the packed data
// stays large.
std::string random_bytes(std::size_t count) {
  std::mt19937 random(7);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0x0f);  // half-compressible
  return bytes;
}

// Every member, in the directory's order, read in pieces of `piece` bytes; for a sound archive
// every piece but a member's last is whole.
std::vector<std::pair<std::string, std::string>> read_all(const std::filesystem::path& file,
                                                          std::size_t piece, bool sound = true) {
  ZipArchive archive(file);
  std::vector<std::pair<std::string, std::string>> members;
  std::vector<unsigned char> buffer(piece);
  for (const capture::ZipMember& m : archive.members()) {
    ZipMemberReader reader(archive, m);
    std::string bytes;
    // A read of 0 bytes is the end of the member. Broken data does not end this loop quietly: the
    // reader is expected to throw io::FileError, which error_of turns into text.
    while (const std::size_t got = reader.read(buffer.data(), buffer.size())) {
      // The check holds only while bytes are still to come. With 600 bytes in pieces of 7, 85
      // reads must give 7 each; the 86th brings the total from 595 to 600 and may be short. A
      // broken archive's m.size may be wrong, so there the check is off.
      if (sound && bytes.size() + got < m.size) {
        EXPECT_EQ(got, piece) << m.name;
      }
      bytes.append(reinterpret_cast<const char*>(buffer.data()), got);
    }
    // Once at its end, a reader must stay there: another read gives 0 again, neither old bytes nor
    // an error.
    EXPECT_EQ(reader.read(buffer.data(), buffer.size()), 0u);
    members.emplace_back(m.name, std::move(bytes));
  }
  return members;
}

TEST(ZipArchive, ReadsWhatOtherProgramsWrite) {
  const std::string text = text_payload();
  const std::string data = data_payload();
  // The raw samples of the demo session, which sigrok stored as two members: the first 4096 bytes
  // and the rest. The fixture must be at least that long, or substr throws.
  const std::string demo = read_file(kFixtures / "sigrok-demo-random.bin");
  const struct Case {
    const char* file;
    std::vector<std::pair<std::string, std::string>> members;  // a bytes of "?" is not compared
  } cases[] = {
      {"python.zip", {{"text", text}, {"data", data}, {"empty", ""}}},
      {"python-stream-zip64.zip", {{"text", text}, {"data", data}}},
      {"infozip.zip", {{"text", text}, {"data", data}}},
      {"infozip-stream.zip", {{"-", data}}},
      {"sigrok-demo-random.sr",
       {{"version", "2"},
        {"metadata", "?"},
        {"logic-1-1", demo.substr(0, 4096)},
        {"logic-1-2", demo.substr(4096)}}},
      {"sigrok-i2c.sr", {{"version", "2"}, {"metadata", "?"}, {"logic-1-1", "?"}}},
  };
  for (const Case& c : cases) {
    // One byte at a time stops at every position; 7 divides neither 600 nor 5000, so the last
    // piece is short (5 and 2 bytes); 1 MiB takes either payload in a single read.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.file) + " in pieces of " + std::to_string(piece));
      const auto got = read_all(kFixtures / c.file, piece);
      // This must be an ASSERT: the loop below indexes c.members by got's positions and would run
      // past its end if the archive gave more members.
      ASSERT_EQ(got.size(), c.members.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, c.members[i].first);
        // A "?" member is still read to its end by read_all, so its name and its readability are
        // tested, just not its contents.
        if (c.members[i].second != "?") {
          EXPECT_EQ(got[i].second, c.members[i].second);
        }
      }
    }
  }
}

// Eight layouts, each with a filled and an empty member, and one large deflated member give 17
// entries. They are written and read twice, without and with the zip64 ones.
TEST(ZipArchive, ReadsEveryLayoutOfStoredDeflatedDescriptorAndZip64) {
  TempDir dir;
  const std::string big = random_bytes((std::size_t{3} << 20) + 5);  // several input refills
  std::vector<ZipEntry> entries;
  for (const bool deflated : {false, true}) {
    for (const bool descriptor : {false, true}) {
      for (const bool zip64 : {false, true}) {
        const std::string name = std::string(deflated ? "deflated" : "stored") +
                                 (descriptor ? "+descriptor" : "") + (zip64 ? "+zip64" : "");
        // The size follows from the entries made so far, two per layout: 1 byte for the first,
        // 200001 for the second, up to 1400001 for the eighth. All fit in the 3145733 bytes of
        // big, and each layout gets a length of its own.
        entries.push_back(
            {name, big.substr(0, entries.size() * 100000 + 1), deflated, descriptor, zip64});
        // An empty member is an edge case in each layout: its first read must already give 0, even
        // where a descriptor or a deflate stream follows the header.
        entries.push_back({name + "/empty", "", deflated, descriptor, zip64});
      }
    }
  }
  entries.push_back({"big", big, true});
  // The first pass drops the zip64 entries and keeps 9 of 17; the second keeps them all, so
  // ordinary members are also read from an archive that has zip64 ones beside them.
  for (const bool any_zip64 : {false, true}) {
    SCOPED_TRACE(any_zip64 ? "with a zip64 end record" : "without zip64 end record");
    std::vector<ZipEntry> chosen;
    for (const ZipEntry& e : entries) {
      if (any_zip64 || !e.zip64) chosen.push_back(e);
    }
    write_zip(dir / "x.zip", chosen);
    const auto got = read_all(dir / "x.zip", std::size_t{1} << 20);
    ASSERT_EQ(got.size(), chosen.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, chosen[i].name);
      // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of binary; the
      // member's name is shown instead.
      EXPECT_TRUE(got[i].second == chosen[i].bytes) << chosen[i].name;
    }
    ZipArchive archive(dir / "x.zip");
    ASSERT_NE(archive.find("big"), nullptr);
    EXPECT_EQ(archive.find("big")->size, big.size());
    // A name must match whole: "bi" is only the start of "big" and finds nothing.
    EXPECT_EQ(archive.find("bi"), nullptr);
  }
}

// The error that reading every member of the archive gives; empty when it reads.
std::string error_of(const std::filesystem::path& file, const std::string& bytes) {
  // The cases share one path, so each call replaces the archive of the case before.
  write_file(file, bytes);
  try {
    // Reading every member matters: some faults, such as a wrong CRC, show only once the data has
    // been inflated. Exceptions of other types are not caught here and fail the test.
    read_all(file, 4096, false);
  } catch (const io::FileError& e) {
    return e.what();
  }
  return "";
}

std::uint32_t crc_of(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Most cases patch a few bytes of one sound archive, at offsets that the writer reports, so that a
// single fault remains and the message can be predicted to the byte.
TEST(ZipArchive, BrokenArchivesNameTheFileTheMemberAndTheByte) {
  TempDir dir;
  const std::string text = text_payload();  // 600 bytes, stored
  const std::string data = data_payload();  // 5000 bytes, deflated
  ZipLayout at;
  const std::string sound = zip_bytes({{"text", text}, {"data", data, true}}, &at);
  // The data follows the 30 fixed bytes of the local header and the 4 of the name. Counted the
  // same way, member text takes 30 + 4 + 600 = 634 bytes, the end named in the overlap message.
  const std::size_t data_at = at.local_headers[1] + 30 + 4;
  const std::size_t data_entry = at.entries[1];
  ZipLayout at64;
  const std::string sound64 = zip_bytes({{"text", text, false, false, true}}, &at64);
  // These offsets are counted backwards from the end record: the locator's 20 bytes stand right
  // before it, and the 56 bytes of the zip64 end record right before the locator.
  const std::size_t locator = at64.end_record - 20;
  const std::size_t record64 = locator - 56;
  // The extra field follows the entry's 46 fixed bytes and its 4-byte name. It opens with a
  // two-byte id and a two-byte length, which the cases below change at extra64 and extra64 + 2.
  const std::size_t extra64 = at64.entries[0] + 46 + 4;
  // The bytes are taken by value, so each case changes its own copy and sound stays whole for the
  // next.
  const auto changed = [](std::string bytes, auto&& change) {
    change(bytes);
    return bytes;
  };
  char hex[16];
  // Eight digits with leading zeros, the form the reader's message is expected to use; a CRC with
  // a zero first digit would not match otherwise.
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(crc_of(data)));
  const std::string real_crc = hex;
  // An empty message means the archive must read; otherwise it is a part of the error. Where the
  // file is cut in the middle, the end record moves forward: data_at + 40 bytes are kept, then
  // everything from the directory on, so it starts at data_at + 40 + (end_record - directory), the
  // byte the message names.
  const struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"sound", sound, ""},
      {"empty file", "", "cannot read it as a zip archive (a sigrok session is one)"},
      {"not a zip", "[device 1]\nunitsize=1\n", "cannot read it as a zip archive"},
      {"cut inside the end record", sound.substr(0, sound.size() - 10),
       "a zip archive without its directory at the end: the file was cut short (truncated) or "
       "is corrupt"},
      {"cut in the middle, the end record kept",
       sound.substr(0, data_at + 40) + sound.substr(at.directory),
       "byte " + std::to_string(data_at + 40 + at.end_record - at.directory) +
           ": the central directory is said to take bytes " + std::to_string(at.directory)},
      {"a CRC that does not match",
       zip_bytes({{"text", text}, {"data", data, true, false, false, {}, 0x12345678}}),
       "member data, byte 5000: CRC error: its bytes have CRC-32 " + real_crc +
           ", its directory entry says 12345678 (corrupt archive)"},
      {"a local header offset pointing into data",
       changed(sound, [&](std::string& b) { put32(b, data_entry + 42, 7); }),
       "member data: its bytes, from byte 7, overlap those of member text (bytes 0 to 634): "
       "members may not share their bytes"},
      {"a local header offset pointing past every member's bytes",
       changed(sound,
               [&](std::string& b) {
                 // 30 bytes before the directory a fixed header still just fits, so the offset
                 // passes as a place and the refusal is for finding no header there.
                 put32(b, data_entry + 42, static_cast<std::uint32_t>(at.directory - 30));
               }),
       "member data: no local header at byte " + std::to_string(at.directory - 30) +
           ", where its directory entry says it starts"},
      {"two members sharing their bytes",
       changed(sound, [&](std::string& b) { put32(b, data_entry + 42, 0); }),
       "member data: its bytes, from byte 0, overlap those of member text"},
      {"a deflated member said to hold more than deflate can give",
       zip_bytes({{"text", text}, {"data", data, true, false, false, std::uint64_t{4000000000}}}),
       "member data: its directory entry gives it 4000000000 bytes, more than its "},
      {"a local header of another method",
       changed(sound, [&](std::string& b) { put16(b, at.local_headers[1] + 8, 0); }),
       "member data: its local header at byte " + std::to_string(at.local_headers[1]) +
           " gives another compression method than its directory entry"},
      {"a local header of another CRC",
       changed(sound, [&](std::string& b) { put32(b, at.local_headers[1] + 14, 1); }),
       "member data: its local header at byte " + std::to_string(at.local_headers[1]) +
           " gives another CRC-32 than its directory entry"},
      {"a local header of another size",
       changed(sound, [&](std::string& b) { put32(b, at.local_headers[1] + 22, 1); }),
       "member data: its local header at byte " + std::to_string(at.local_headers[1]) +
           " gives another size than its directory entry"},
      {"a local header offset past the directory",
       changed(sound,
               [&](std::string& b) {
                 // Here the offset itself is refused, being past the directory's start, in
                 // contrast to the case above that lies before it.
                 put32(b, data_entry + 42, static_cast<std::uint32_t>(at.directory + 2));
               }),
       "member data: its local header is said to be at byte " + std::to_string(at.directory + 2) +
           ", not before the central directory at byte " + std::to_string(at.directory)},
      {"a directory offset past the file",
       changed(sound, [&](std::string& b) { put32(b, at.end_record + 16, 1u << 30); }),
       "byte " + std::to_string(at.end_record) + ": the central directory is said to take bytes " +
           std::to_string(1u << 30)},
      {"a local header naming another member",
       changed(sound, [&](std::string& b) { b[at.local_headers[1] + 33] = '4'; }),
       "member data: its local header at byte " + std::to_string(at.local_headers[1]) +
           " names another member, \"dat4\""},
      {"data running into the directory",
       changed(sound, [&](std::string& b) { put32(b, data_entry + 20, 100000); }),
       "member data: its data, 100000 bytes from byte " + std::to_string(data_at) +
           ", runs into the central directory"},
      {"inflating past its declared size",
       zip_bytes({{"text", text}, {"data", data, true, false, false, 1000}}),
       "member data, byte 1000: inflates past the 1000 bytes its directory entry gives"},
      {"inflating to less than its declared size",
       zip_bytes({{"text", text}, {"data", data, true, false, false, 6000}}),
       "member data, byte 5000: the member ends early: its directory entry gives it 6000 bytes"},
      {"deflated data cut short",
       changed(sound,
               [&](std::string& b) {
                 // The member's data runs up to the directory, so the difference is its deflated
                 // size, and the stream loses its last 20 bytes. Directory entry and local header
                 // both get the new size; they must agree for the inflating itself to meet the
                 // early end.
                 const auto cut = static_cast<std::uint32_t>(at.directory - data_at - 20);
                 put32(b, data_entry + 20, cut);
                 put32(b, at.local_headers[1] + 18, cut);
               }),
       "its deflated data ends before the member does (truncated or corrupt archive)"},
      {"deflated data corrupt", changed(sound, [&](std::string& b) { b[data_at] = '\xff'; }),
       "member data, byte 0: corrupt deflated data: invalid block type"},
      {"stored with two sizes",
       changed(sound, [&](std::string& b) { put32(b, at.entries[0] + 20, 10); }),
       "member text: is stored, yet its directory entry gives it 10 bytes stored and 600 bytes "
       "whole"},
      {"encrypted", changed(sound, [&](std::string& b) { put16(b, data_entry + 8, 1); }),
       "member data: is encrypted"},
      {"bzip2", changed(sound, [&](std::string& b) { put16(b, data_entry + 10, 12); }),
       "member data: is compressed by method 12; only stored (0) and deflated (8) members are "
       "read"},
      {"split over disks", changed(sound, [&](std::string& b) { put16(b, at.end_record + 4, 1); }),
       "byte " + std::to_string(at.end_record) + ": an archive split over several disks"},
      {"more entries than the end record says",
       changed(sound,
               [&](std::string& b) {
                 // The end record counts its entries twice, on this disk and in all; both change
                 // together. With 1 claimed, the second entry is the surplus, hence its byte in
                 // the message.
                 put16(b, at.end_record + 8, 1);
                 put16(b, at.end_record + 10, 1);
               }),
       "byte " + std::to_string(data_entry) +
           ": the central directory holds more entries than the 1 its end record says"},
      {"fewer entries than the end record says",
       changed(sound,
               [&](std::string& b) {
                 // With 3 claimed, two entries use up the directory, and the error names the end
                 // record as the place of the false count.
                 put16(b, at.end_record + 8, 3);
                 put16(b, at.end_record + 10, 3);
               }),
       "byte " + std::to_string(at.end_record) +
           ": the central directory ends after 2 entries; its end record says 3"},
      {"an entry cut short by the directory's end",
       changed(sound,
               [&](std::string& b) {
                 // The directory's size is set 2 bytes short, so the first entry is whole and the
                 // second runs over the stated end.
                 put32(b, at.end_record + 12,
                       static_cast<std::uint32_t>(at.end_record - at.directory - 2));
               }),
       "byte " + std::to_string(data_entry) +
           ": a central directory entry cut short by the directory's end"},
      {"an entry that is none", changed(sound, [&](std::string& b) { b[data_entry] = 'X'; }),
       "byte " + std::to_string(data_entry) +
           ": no central directory entry where entry 2 should start"},
      {"two members of one name", zip_bytes({{"text", text}, {"data", data}, {"text", text}}),
       "member text: duplicate member"},
      {"zip64, sound", sound64, ""},
      {"zip64 sizes without their extra field",
       changed(sound64, [&](std::string& b) { put16(b, extra64, 0x5455); }),
       "member text: its directory entry gives its sizes or offset in a zip64 extra field, and "
       "has none"},
      {"a zip64 extra field too short",
       changed(sound64, [&](std::string& b) { put16(b, extra64 + 2, 8); }),
       "member text: its zip64 extra field is too short to hold its compressed size"},
      {"a zip64 locator pointing at no record",
       changed(sound64, [&](std::string& b) { put64(b, locator + 8, 3); }),
       "byte 3: no zip64 end record where its locator points"},
      {"a zip64 locator pointing past itself",
       changed(sound64, [&](std::string& b) { put64(b, locator + 8, locator); }),
       "byte " + std::to_string(locator) + ": the zip64 locator points to byte " +
           std::to_string(locator) + ", where no zip64 end record fits before it"},
      {"a zip64 directory past its end record",
       changed(sound64, [&](std::string& b) { put64(b, record64 + 48, std::uint64_t{1} << 40); }),
       "the central directory is said to take bytes 1099511627776"},
      {"a zip64 record of another disk",
       changed(sound64, [&](std::string& b) { put32(b, record64 + 16, 2); }),
       "byte " + std::to_string(record64) + ": an archive split over several disks"},
      {"zip64 fields in the end record without a zip64 record",
       changed(sound, [&](std::string& b) { put32(b, at.end_record + 16, 0xffffffff); }),
       "byte " + std::to_string(at.end_record) +
           ": the end record leaves the directory's place to a zip64 end record, and there is "
           "none before it"},
  };
  const std::string file = (dir / "x.zip").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string error = error_of(dir / "x.zip", c.bytes);
    if (c.message.empty()) {
      EXPECT_EQ(error, "");
    } else {
      // rfind from position 0 can match only at the start, so this asks that the error begin with
      // the file's path.
      EXPECT_EQ(error.rfind(file + ": ", 0), 0u) << error;
      // The expected text may stand anywhere after the path, so a case may give just the part of
      // the message it can predict, as "more than its " does.
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace i2c::testing
