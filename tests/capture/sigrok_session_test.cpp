// sigrok and PulseView session files (.sr): zips made here, converted and compared word for word;
// the ways such a file goes wrong, each with its message.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "capture/readers.h"
#include "support/capture_builder.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"
#include "support/zip_writer.h"
#include "tool/convert_harness.h"

namespace i2c::testing {
namespace {

using Member = ZipEntry;

// probeN names by data bit; an empty rate leaves the samplerate out, as some writers do.
std::string metadata(unsigned unitsize, const std::map<unsigned, std::string>& probes,
                     const std::string& rate = "1 MHz", const std::string& extra = "") {
  std::string text = "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n";
  // The map is sorted by bit, so its last key is the highest: bits 0, 3 and 9 give a total of 10.
  // An empty map has no last key and must be caught first.
  text += "total probes=" + std::to_string(probes.empty() ? 0 : probes.rbegin()->first + 1) + "\n";
  if (!rate.empty()) text += "samplerate=" + rate + "\n";
  text += "total analog=0\n";
  // Probe numbers count from 1 and data bits from 0, so bit 8 is written as probe9.
  for (const auto& [bit, name] : probes)
    text += "probe" + std::to_string(bit + 1) + "=" + name + "\n";
  text += "unitsize=" + std::to_string(unitsize) + "\n" + extra;
  return text;
}

// The cases fill this by position, so a new field belongs at the end, with a default.
struct Session {
  int version = 2;
  std::string metadata;
  std::vector<std::string> chunks;  // logic-1-1, logic-1-2, ...; for version 1 one: logic-1
  bool deflated = false;
  bool reversed = false;  // the chunks stored last to first in the zip
};

// The last piece may be shorter, and empty input gives no pieces at all. The piece size must not
// be 0, or the loop would never end.
std::vector<std::string> split(const std::string& bytes, std::size_t piece) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    pieces.push_back(bytes.substr(at, piece));
  return pieces;
}

void write_session(const std::filesystem::path& file, const Session& s) {
  std::vector<Member> members{{"version", std::to_string(s.version)},
                              {"metadata", s.metadata, s.deflated}};
  // The chunks are gathered apart from the other members so that reversing them leaves version and
  // metadata at the front.
  std::vector<Member> chunks;
  for (std::size_t i = 0; i < s.chunks.size(); ++i) {
    // Version 1 uses one fixed name, so more than one chunk there would write duplicate members.
    const std::string name = s.version == 1 ? "logic-1" : "logic-1-" + std::to_string(i + 1);
    chunks.push_back({name, s.chunks[i], s.deflated});
  }
  // Reversed after the names are given: each chunk keeps its own number and data, and only the
  // place in the archive changes. A reader that took members in stored order would get the samples
  // backwards, chunk by chunk.
  if (s.reversed) std::reverse(chunks.begin(), chunks.end());
  members.insert(members.end(), chunks.begin(), chunks.end());
  write_zip(file, members);
}

// The words hold the two lines in a fixed form, independent of any session layout; pack_samples
// then places them at the data bits a case asks for, so the same words serve as input and as
// expected result.
std::vector<std::uint16_t> traffic() {
  CaptureBuilder bus;
  bus.idle().random_read(0xa0, 0x10, {0x12, 0x34, 0x56}).idle(5);
  return bus.words();
}

TEST(SigrokSession, ConvertedWordForWord) {
  const auto words = traffic();
  // Each case packs the same traffic in another layout, and the conversion must give back the same
  // words. An empty choice leaves the lines to be found by their names; otherwise they are picked
  // by name or number. A rate of 0 is expected where the metadata has none, and an empty name
  // where the metadata does not list the channel. With 2-byte samples, pieces of 7 bytes hold
  // three samples and half of a fourth, so the reader must carry a part over to the next chunk.
  const struct Case {
    const char* what;
    Session session;
    capture::LineChoice choice;
    unsigned scl_bit, sda_bit;
    const char* scl_name;
    double rate;
  } cases[] = {
      {"version 2, more than nine chunks stored in reverse order",
       {2, metadata(1, {{0, "SCL"}, {1, "SDA"}}, "4 MHz"), split(pack_samples(words, 1, 0, 1), 13),
        false, true},
       {},
       0,
       1,
       "SCL",
       4e6},
      {"version 1, deflated, lines swapped, no samplerate",
       {1,
        metadata(1, {{0, "SDA"}, {1, "SCL"}, {2, "D2"}}, ""),
        {pack_samples(words, 1, 1, 0)},
        true},
       {},
       1,
       0,
       "SCL",
       0},
      {"unitsize 2, names ending in SCL and SDA, samples split across deflated chunks",
       {2, metadata(2, {{3, "I2C_SDA"}, {9, "i2c_scl"}, {0, "CS"}}),
        split(pack_samples(words, 2, 9, 3), 7), true},
       {},
       9,
       3,
       "i2c_scl",
       1e6},
      {"unitsize 3, every sample split, chosen by name in another case",
       {2, metadata(3, {{2, "clk"}, {20, "Data"}}, "250 kHz"),
        split(pack_samples(words, 3, 2, 20), 4)},
       {"CLK", "data"},
       2,
       20,
       "clk",
       250e3},
      {"sigrok 0.2.0: more probes than the unit holds, read as absent",
       {2, metadata(1, {{0, "SCL"}, {1, "SDA"}, {19, "X"}}), {pack_samples(words, 1, 0, 1)}},
       {},
       0,
       1,
       "SCL",
       1e6},
      {"metadata lines ended by a CR alone",
       {2, with_cr(metadata(1, {{0, "SCL"}, {1, "SDA"}}, "4 MHz")), {pack_samples(words, 1, 0, 1)}},
       {},
       0,
       1,
       "SCL",
       4e6},
      {"channels missing from the metadata, chosen by number",
       {2, metadata(1, {{0, "D0"}}), split(pack_samples(words, 1, 6, 4), 64), true},
       {"6", "4"},
       6,
       4,
       "",
       1e6},
  };
  // Guards the first case against shorter traffic: at 13 bytes a piece it needs at least 118 bytes
  // to reach a tenth chunk, and with fewer the order of the numbers would go untested.
  EXPECT_GT(cases[0].session.chunks.size(), 9u);  // logic-1-10 sorts before logic-1-2 as text
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so no output of an earlier one can be mistaken for this one's.
    TempDir dir;
    write_session(dir / "run.sr", c.session);
    capture::ReadOptions options;
    options.lines = c.choice;
    const Converted got =
        convert_with(capture::read_sigrok_session, dir / "run.sr", options, dir.path());
    EXPECT_EQ(got.words, words);
    EXPECT_EQ(got.summary.lines.scl.number, c.scl_bit);
    EXPECT_EQ(got.summary.lines.sda.number, c.sda_bit);
    EXPECT_EQ(got.summary.lines.scl.name, c.scl_name);
    EXPECT_EQ(got.summary.samplerate, c.rate);
  }
}

// The sessions built by the other tests share this file's idea of the format; these two come from
// sigrok, and their expected samples are read from separate files, not from the sessions.
TEST(SigrokSession, SessionsWrittenBySigrokItself) {
  const std::filesystem::path fixtures =
      std::filesystem::path(I2C_SOURCE_DIR) / "tests/capture/zip";
  // What sigrok-cli -O binary read from the second, bit 0 and bit 1 of each byte.
  std::vector<std::uint16_t> demo;
  // The mask keeps D0 as bit 0 and D1 as bit 1, which are the places of SCL and SDA in a capture
  // word, and drops the other six channels.
  for (const char c : read_file(fixtures / "sigrok-demo-random.bin"))
    demo.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(c) & 3));
  const struct Case {
    const char* file;
    capture::LineChoice choice;
    std::vector<std::uint16_t> words;
    const char* scl_name;
    double rate;
  } cases[] = {
      {"sigrok-i2c.sr",
       {},
       lines_of(
           words_of(read_file(std::filesystem::path(I2C_SOURCE_DIR) / "examples/tmp_ravu.bin"))),
       "SCL",
       400e3},
      {"sigrok-demo-random.sr", {"D0", "D1"}, demo, "D0", 200e3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    capture::ReadOptions options;
    options.lines = c.choice;
    const Converted got =
        convert_with(capture::read_sigrok_session, fixtures / c.file, options, dir.path());
    EXPECT_EQ(got.words, c.words);
    EXPECT_EQ(got.summary.lines.scl.name, c.scl_name);
    EXPECT_EQ(got.summary.samplerate, c.rate);
  }
}

TEST(SigrokSession, RateFromTheCommandLineWhereTheFileHasNone) {
  TempDir dir;
  write_session(dir / "run.sr",
                {2, metadata(1, {{0, "SCL"}, {1, "SDA"}}, ""), {pack_samples(traffic(), 1, 0, 1)}});
  capture::ReadOptions options;
  // Without this the summary would report a rate of 0, as the case above with no samplerate does.
  options.samplerate = 2e6;
  EXPECT_EQ(convert_with(capture::read_sigrok_session, dir / "run.sr", options, dir.path())
                .summary.samplerate,
            2e6);
}

// Runs the two real programs in one folder. The converter writes tmp_ravu.bin there, and the
// decoder, given no arguments, picks it up and writes I2C_ctl.txt, so the default file names must
// agree between them.
TEST(SigrokSession, WholeWorkflowFromTheCommandLine) {
  // i2c-capture convert run1.sr && i2c-decode
  TempDir dir;
  const auto words = traffic();
  // SDA is on bit 0 and SCL on bit 1, the reverse of a capture's order, so a converter that copied
  // the bits unchanged would fail the comparison of words below.
  write_session(dir / "run1.sr", {2, metadata(1, {{0, "SDA"}, {1, "SCL"}}, "8 MHz"),
                                  split(pack_samples(words, 1, 1, 0), 100), true});
  const auto r = run_tool(I2C_CAPTURE_PROGRAM, {"convert", "run1.sr"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(text_of(r.out),
            "tmp_ravu.bin: " + std::to_string(words.size()) +
                " samples at 8 MHz, SCL from channel 1 \"SCL\", SDA from channel 0 \"SDA\" "
                "of run1.sr\n");
  EXPECT_EQ(words_of(read_file(dir / "tmp_ravu.bin")), words);
  const auto decoded = run_tool(I2C_PROGRAM, {}, dir.path());
  EXPECT_EQ(decoded.status, 0);
  // The traffic addresses the device as 0xa0, and the read half of a random read sets the lowest
  // bit of that byte, giving A1.
  EXPECT_NE(read_file(dir / "I2C_ctl.txt").find("SlaveADR A1 RD"), std::string::npos);
}

TEST(SigrokSession, BrokenFilesNameTheirPlace) {
  const std::string good_meta = metadata(1, {{0, "SCL"}, {1, "SDA"}});
  const std::string samples = pack_samples(traffic(), 1, 0, 1);
  TempDir dir;
  // Both helpers write run.sr and hand back its bytes, because the next call overwrites the file.
  // This one makes well-formed archives; zip_of takes the members one by one, for archives with
  // some missing, doubled, misnamed or given a wrong size.
  const auto session = [&](const Session& s) {
    write_session(dir / "run.sr", s);
    return read_file(dir / "run.sr");
  };
  const auto zip_of = [&](const std::vector<Member>& members) {
    write_zip(dir / "run.sr", members);
    return read_file(dir / "run.sr");
  };
  // Two chunks of 100 bytes. The case that cuts 30 bytes off the tail removes the zip's end
  // record, which is 22 bytes long when it carries no comment.
  const std::string chunked = session({2, good_meta, split(std::string(200, '\x01'), 100)});
  std::string corrupt = session({2, good_meta, {std::string(5000, '\x02') + samples}, true});
  // The first match is the name in the member's local header, since the archive's directory comes
  // after the data. Skipping the 9 letters of the name and 20 bytes more lands in the compressed
  // stream. The expected message stops at "byte " because where the damage shows depends on the
  // stream.
  corrupt[corrupt.find("logic-1-1") + 9 + 20] ^= 0x55;  // inside its deflated data
  // The file is kept as bytes, options are added to the command line, and the message may be only
  // the beginning of what is printed. Sizes without a unitsize are the probes in whole bytes:
  // 100000 / 8 gives 12500. For 4294967295 probes the rounding up must not be done in 32 bits:
  // adding 7 would wrap to 6 and give 0 bytes, where 536870912 is expected.
  const struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {"member cut short, its sizes halved",
       zip_of({{"version", "2"},
               {"metadata", good_meta},
               {"logic-1-1", std::string(100, '\x01')},
               {"logic-1-2", std::string(100, '\x01'), false, false, false, 50}}),
       {},
       "run.sr: member logic-1-2, byte 50: CRC error"},
      {"deflated member corrupt", corrupt, {}, "run.sr: member logic-1-1, byte "},
      {"file cut short",
       chunked.substr(0, chunked.size() - 30),
       {},
       "run.sr: a zip archive without its directory at the end: the file was cut short"},
      {"not a zip", "[device 1]\n", {}, "run.sr: cannot read it as a zip archive"},
      {"two metadata members",
       zip_of({{"version", "2"},
               {"metadata", good_meta},
               {"metadata", metadata(1, {{0, "SDA"}, {1, "SCL"}})},
               {"logic-1-1", samples}}),
       {},
       "run.sr: member metadata: duplicate member"},
      {"a chunk twice",
       zip_of({{"version", "2"},
               {"metadata", good_meta},
               {"logic-1-1", samples},
               {"logic-1-1", samples}}),
       {},
       "run.sr: member logic-1-1: duplicate member"},
      {"a chunk number with a leading zero",
       zip_of({{"version", "2"},
               {"metadata", good_meta},
               {"logic-1-01", samples},
               {"logic-1-2", samples}}),
       {},
       "run.sr: member logic-1-01: not a name sigrok reads samples from (logic-1-1, logic-1-2, "
       "..., no leading zero): its samples would be left out"},
      {"a chunk numbered 0",
       zip_of({{"version", "2"},
               {"metadata", good_meta},
               {"logic-1-0", samples},
               {"logic-1-1", samples}}),
       {},
       "run.sr: member logic-1-0: not a name sigrok reads samples from"},
      {"metadata inflating past its declared size",
       zip_of({{"version", "2"},
               {"metadata", good_meta + std::string(4 << 20, ';'), true, false, false, 200},
               {"logic-1-1", samples}}),
       {},
       "run.sr: member metadata, byte 200: inflates past the 200 bytes its directory entry "
       "gives"},
      {"metadata past 1 MiB",
       zip_of({{"version", "2"},
               {"metadata", good_meta + std::string((1 << 20) - good_meta.size() + 1, ';'), true},
               {"logic-1-1", samples}}),
       {},
       "run.sr: member metadata: is 1048577 bytes long, too long for a sigrok metadata"},
      {"no metadata",
       zip_of({{"version", "2"}, {"logic-1-1", samples}}),
       {},
       "run.sr: no member metadata: not a sigrok session file"},
      {"no version",
       zip_of({{"metadata", good_meta}, {"logic-1-1", samples}}),
       {},
       "run.sr: no member version"},
      {"version 3",
       session({3, good_meta, {samples}}),
       {},
       "run.sr: member version: session version \"3\" is not one this tool reads (1 or 2)"},
      {"unitsize 0",
       session({2, metadata(0, {{0, "SCL"}, {1, "SDA"}}), {samples}}),
       {},
       "run.sr: member metadata, line 11: unitsize is 0"},
      {"probe beyond the unit",
       session({2, metadata(1, {{0, "SCL"}, {8, "SDA"}}), {samples}}),
       {},
       "run.sr: member metadata, line 10: probe9 is data bit 8, beyond a sample of 1 byte "
       "(unitsize 1)"},
      {"a chosen probe beyond the unit",
       session({2, metadata(1, {{0, "SCL"}, {1, "SDA"}, {19, "X"}}), {samples}}),
       {"--sda", "X"},
       "run.sr: member metadata, line 11: probe20 is data bit 19, beyond a sample of 1 byte "
       "(unitsize 1): it holds no samples"},
      {"total probes too many for a sample, no unitsize",
       session({2,
                "[device 1]\ncapturefile=logic-1\ntotal probes=100000\nprobe1=SCL\nprobe2=SDA\n",
                {std::string(5000, '\x01')}}),
       {},
       "run.sr: member metadata, line 3: total probes 100000 and no unitsize: samples of 12500 "
       "bytes, more than the 1024 bytes a sample may have"},
      {"total probes past 32 bits of bits, no unitsize",
       session({2,
                "[device 1]\ntotal probes=4294967295\nprobe1=SCL\nprobe2=SDA\n",
                {std::string(5000, '\x01')}}),
       {},
       "run.sr: member metadata, line 2: total probes 4294967295 and no unitsize: samples of "
       "536870912 bytes"},
      {"no [device 1]",
       session({2, "[global]\nsigrok version=0.5.2\n", {samples}}),
       {},
       "run.sr: member metadata: has no [device 1] section"},
      {"samplerate not a rate",
       session({2, metadata(1, {{0, "SCL"}, {1, "SDA"}}, "fast"), {samples}}),
       {},
       "run.sr: member metadata, line 7: samplerate \"fast\" is not a sample rate"},
      {"a chunk missing",
       zip_of({{"version", "2"},
               {"metadata", good_meta},
               {"logic-1-1", samples},
               {"logic-1-3", samples}}),
       {},
       "run.sr: member logic-1-2: is missing, yet logic-1-3 is there"},
      {"no samples",
       zip_of({{"version", "2"}, {"metadata", good_meta}}),
       {},
       "run.sr: holds no samples: no member logic-1 or logic-1-1"},
      {"samples end inside one",
       session({2, metadata(2, {{0, "SCL"}, {1, "SDA"}}), {"\x01\x02\x03", "\x04\x05\x06\x07"}}),
       {},
       "run.sr: member logic-1-2, byte 3: the samples end 1 byte(s) into a sample of 2 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Building the table left the last archive in run.sr, so each case must put its own bytes
    // there before the tool runs.
    write_file(dir / "run.sr", c.file);
    std::vector<std::string> args{"convert", "run.sr"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Exit status 1 stands for a fault in the file; the checks after the loop expect 2, for a
    // choice the user has to make on the command line.
    expect_refused(args, dir.path(), 1, c.message);
  }
  // A line that cannot be found is the command line's to put right.
  write_file(dir / "run.sr", session({2, good_meta, {samples}}));
  // Samples of 1 byte have channels 0 to 7, so 8 is the first that does not exist. The list shows
  // all eight, with empty names for those the metadata leaves out.
  expect_refused({"convert", "run.sr", "--scl", "8"}, dir.path(), 2,
                 "run.sr: --scl 8: no such channel (channels: 0 \"SCL\", 1 \"SDA\", 2 \"\", 3 "
                 "\"\", 4 \"\", 5 \"\", 6 \"\", 7 \"\")");
  // SDA is still found by its name, so the message must ask for --scl alone.
  write_file(dir / "run.sr", session({2, metadata(1, {{0, "A"}, {1, "SDA"}}), {samples}}));
  expect_refused({"convert", "run.sr"}, dir.path(), 2,
                 "run.sr: no channel is named SCL; choose it with --scl (channels: 0 \"A\", 1 "
                 "\"SDA\", 2 \"\"");
}

}  // namespace
}  // namespace i2c::testing
