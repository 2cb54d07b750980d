// i2c-capture transfers: the records synthesized bus traffic gives, in every format, end to end.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/transfers/bus_transfers.h"
#include "analysis/transfers/transfer_formats.h"
#include "analysis/transfers/transfer_lister.h"
#include "decode/bus_decoder.h"
#include "io/block_output.h"
#include "support/capture_builder.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"
#include "support/worked_example.h"

namespace i2c::tool {
namespace {

using testing::CaptureBuilder;
using testing::run_tool;
using testing::TempDir;

// The tool's output for a capture written into a fresh folder as cap.bin.
testing::ToolResult transfers(const std::string& capture_bytes, std::vector<std::string> args) {
  TempDir dir;
  testing::write_file(dir / "cap.bin", capture_bytes);
  // Put in front, so that a test passes its options alone and the capture is the first name the
  // tool sees.
  args.insert(args.begin(), {"transfers", "cap.bin"});
  return run_tool(I2C_CAPTURE_PROGRAM, args, dir.path());
}

// JSON Lines read back: one parsed object a line. The exact layout is held by one golden, in
// ThreeFormatsOfOneCapture; elsewhere the records are compared as values, without the gaps
// between transfers (held by that golden and by GapsSinceTheBusWasReleased).
std::vector<nlohmann::json> parsed_lines(const std::string& jsonl) {
  std::vector<nlohmann::json> records;
  std::istringstream in(jsonl);
  for (std::string line; std::getline(in, line);) {
    records.push_back(nlohmann::json::parse(line));
    records.back().erase("gap");
    records.back().erase("gap_s");
  }
  return records;
}

// In-process: the capture decoded, its transfers handed over in pieces of `piece_bytes` data
// bytes (0: whole), and written in the format.
std::string listed(const std::string& bytes, analysis::TransferFormatKind kind, double rate,
                   std::size_t piece_bytes) {
  std::string text;
  // The output hands its bytes to this callback in blocks, so text is complete only after the send
  // at the end.
  io::BlockOutput out([&](const char* b, std::size_t n) { text.append(b, n); });
  const auto format = analysis::make_transfer_format(kind, rate);
  analysis::TransferLister lister(*format, out, std::nullopt);
  // Data flows from the decoder into the assembler, from there to the lister, and through the
  // format into the output. The lister and the format must outlive the assembler's last call,
  // which is the one to finish.
  analysis::TransferAssembler assembler([&](const analysis::Transfer& t) { lister.take(t); },
                                        piece_bytes);
  format->begin(out);
  // Two bytes make a sample, so the division drops an odd final byte.
  decode_capture(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size() / 2, assembler);
  // Closes a transfer that is still open when the samples run out. It is given the number of
  // samples, while the record's end is the index of the last one: 55 samples give an end of 54. It
  // must come before format->end, or that last record would follow the closing summary.
  assembler.finish(bytes.size() / 2);
  format->end(out);
  out.send();
  return text;
}

// One capture with the options added to "--format jsonl" and the records expected, written as JSON
// Lines and compared as values.
struct JsonlCase {
  const char* name;
  CaptureBuilder capture;
  std::vector<std::string> args;
  std::string lines;
};

// Every bit takes three samples: SDA set while SCL is low, SCL high, SCL low.
std::vector<JsonlCase> jsonl_cases() {
  // The expected indices can be worked out by hand. In the first case START is at sample 2 and SCL
  // falls at 3; two bytes with their acknowledges are 18 slots of three samples, which ends at 57;
  // the next START or STOP takes three more, so the record ends at 60.
  std::vector<JsonlCase> cases;
  cases.push_back(
      {"RepeatedStart",
       CaptureBuilder().idle().address_memory(0xa0, 0x10).read(0xa0, {0x12}).stop().idle(),
       {},
       R"({"start": 2, "end": 60, "address": 160, "address7": 80, "rw": "W", "address_ack": true, "data": [16], "acks": [true], "end_by": "start"}
{"start": 60, "end": 118, "address": 161, "address7": 80, "rw": "R", "address_ack": true, "data": [18], "acks": [false], "end_by": "stop"}
)"});
  // A STOP with no START before it closes nothing and must not give an empty record. The one
  // record starts at 8 and lasts 31 samples: one until SCL falls, nine slots of three, and three
  // for the STOP.
  cases.push_back(
      {"StopFromIdleGivesNoRecord",
       CaptureBuilder().idle().stop().idle().start().byte(0x3c).nack().stop(),
       {},
       R"({"start": 8, "end": 39, "address": 60, "address7": 30, "rw": "W", "address_ack": false, "data": [], "acks": [], "end_by": "stop"}
)"});
  // Two bits are no address, so the address fields are all null rather than guessed from what
  // came. The record is still written, since the START did happen, and the new START at 12 both
  // ends it and opens the next.
  cases.push_back(
      {"StartBeforeTheAddressByteCompletes",
       CaptureBuilder().idle().start().bit(true).bit(false).start().byte(0xa0).ack().stop(),
       {},
       R"({"start": 2, "end": 12, "address": null, "address7": null, "rw": null, "address_ack": null, "data": [], "acks": [], "end_by": "start"}
{"start": 12, "end": 43, "address": 160, "address7": 80, "rw": "W", "address_ack": true, "data": [], "acks": [], "end_by": "stop"}
)"});
  // A NACK does not end a transfer: the decoder goes on until a STOP or a START, so the byte 0x55
  // is kept with its own acknowledge.
  cases.push_back(
      {"DataAfterANack",
       CaptureBuilder().idle().start().byte(0xa0).nack().byte(0x55).ack().stop(),
       {},
       R"({"start": 2, "end": 60, "address": 160, "address7": 80, "rw": "W", "address_ack": false, "data": [85], "acks": [true], "end_by": "stop"}
)"});
  // Three bits of a new byte, then STOP: the partial byte is dropped.
  cases.push_back(
      {"ByteCutOffByStop",
       CaptureBuilder()
           .idle()
           .start()
           .byte(0xa0)
           .ack()
           .byte(0x12)
           .ack()
           .bit(true)
           .bit(false)
           .bit(true)
           .stop(),
       {},
       R"({"start": 2, "end": 69, "address": 160, "address7": 80, "rw": "W", "address_ack": true, "data": [18], "acks": [true], "end_by": "stop"}
)"});
  // SCL rises in the very sample SDA falls: a START, and the acknowledge slot never came.
  cases.push_back(
      {"AcknowledgeCutOffByStart",
       CaptureBuilder().idle().start().byte(0xa0).ack().byte(0x13).levels(true, false),
       {},
       R"({"start": 2, "end": 55, "address": 160, "address7": 80, "rw": "W", "address_ack": true, "data": [19], "acks": [null], "end_by": "start"}
{"start": 55, "end": 55, "address": null, "address7": null, "rw": null, "address_ack": null, "data": [], "acks": [], "end_by": "end"}
)"});
  // The byte 0x34 is complete but its acknowledge slot is not, so the byte is kept and its entry
  // in acks is null. Both lists keep the same length that way.
  cases.push_back(
      {"CaptureEndsMidTransfer",
       CaptureBuilder().idle().start().byte(0xa0).ack().byte(0x34),
       {},
       R"({"start": 2, "end": 54, "address": 160, "address7": 80, "rw": "W", "address_ack": true, "data": [52], "acks": [null], "end_by": "end"}
)"});
  // With the eighth bit in, the address and the direction are known, 0xA1 being a read of 0x50;
  // only address_ack is null.
  cases.push_back(
      {"CaptureEndsBeforeTheAddressAcknowledge",
       CaptureBuilder().idle().start().byte(0xa1),
       {},
       R"({"start": 2, "end": 27, "address": 161, "address7": 80, "rw": "R", "address_ack": null, "data": [], "acks": [], "end_by": "end"}
)"});
  // The filter takes the 7-bit address, so 0x3C picks the byte 0x78. The START cut short after one
  // bit has no address and is left out along with the write to 0x50.
  cases.push_back(
      {"AddressFilter",
       CaptureBuilder()
           .idle()
           .start()
           .byte(0x78)
           .ack()
           .byte(0x00)
           .ack()
           .stop()
           .idle()
           .start()
           .bit(true)
           .start()
           .byte(0xa0)
           .ack()
           .stop()
           .idle(),
       {"--address", "0x3C"},
       R"({"start": 2, "end": 60, "address": 120, "address7": 60, "rw": "W", "address_ack": true, "data": [0], "acks": [true], "end_by": "stop"}
)"});
  // Takes the capture of the case just before, so the two must stay next to each other. The
  // address 80 is 0x50, and its record starts at 70: the cut-off transfer begins at 63 and lasts
  // seven samples.
  cases.push_back(
      {"AddressFilterInDecimal",
       cases.back().capture,
       {"--address", "80"},
       R"({"start": 70, "end": 101, "address": 160, "address7": 80, "rw": "W", "address_ack": true, "data": [], "acks": [], "end_by": "stop"}
)"});
  // Nine significant digits: 2/3 s and 60/3 s.
  cases.push_back(
      {"TimesWithTheRate",
       CaptureBuilder().idle().start().byte(0xa0).nack().byte(0x55).ack().stop(),
       {"--samplerate", "3"},
       R"({"start": 2, "end": 60, "start_s": 0.666666667, "end_s": 20, "address": 160, "address7": 80, "rw": "W", "address_ack": false, "data": [85], "acks": [true], "end_by": "stop"}
)"});
  // No samples give no lines and still status 0.
  cases.push_back({"EmptyCapture", CaptureBuilder(), {}, ""});
  return cases;
}

TEST(Transfers, JsonlOfSynthesizedCaptures) {
  for (const JsonlCase& c : jsonl_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--format", "jsonl"});
    const auto r = transfers(c.capture.file_bytes(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Short captures are told too when a START or STOP came as SCL rose.
    EXPECT_EQ(r.err, std::string(c.name) != "AcknowledgeCutOffByStart"
                         ? ""
                         : "i2c-capture: warning: 1 START or STOP was read in a sample in which "
                           "SCL rose (the capture looks undersampled: SDA may change with the "
                           "clock edge); with --same-sample data, which reads such a change as a "
                           "data bit: 1 transfer, all to 0x50 (1 write, 0 reads), none without an "
                           "address\n");
    EXPECT_EQ(parsed_lines(r.out), parsed_lines(c.lines));
    // A stray odd final byte changes nothing.
    EXPECT_EQ(transfers(c.capture.file_bytes() + '\x03', args).out, r.out);
  }
}

// The write of the worked example, word for word: START at sample 2, the address byte at 26, its
// ACK at 29, data byte 0x5A at 53 with its ACK at 56, STOP at 60.
TEST(Transfers, SampleIndicesOfTheWorkedExample) {
  const std::vector<std::uint16_t>& words = testing::kWorkedExampleWords;
  std::vector<analysis::Transfer> found;
  analysis::TransferAssembler assembler([&](const analysis::Transfer& t) { found.push_back(t); });
  const std::string bytes = testing::to_file_bytes(words);
  decode_capture(reinterpret_cast<const unsigned char*>(bytes.data()), words.size(), assembler);
  // STOP has already closed the transfer, so finish must not hand over a second one; the size
  // check below would notice.
  assembler.finish(words.size());
  ASSERT_EQ(found.size(), 1u);
  const analysis::Transfer& t = found[0];
  EXPECT_EQ(t.start, 2u);
  ASSERT_TRUE(t.address);
  EXPECT_EQ(t.address->value, 0xa0);
  // A byte is placed at the rise of SCL for its eighth bit: the first bit is clocked at 5, and
  // seven more at three samples each give 26. The records written carry no such index, which is
  // why this test looks at the assembled transfer itself.
  EXPECT_EQ(t.address->sample, 26u);
  EXPECT_EQ(t.address->ack, true);
  ASSERT_EQ(t.data.size(), 1u);
  EXPECT_EQ(t.data[0].value, 0x5a);
  EXPECT_EQ(t.data[0].sample, 53u);
  EXPECT_EQ(t.data[0].ack, true);
  EXPECT_EQ(t.end, 60u);
  EXPECT_EQ(t.end_by, analysis::TransferEnd::Stop);
  EXPECT_EQ(
      parsed_lines(listed(bytes, analysis::TransferFormatKind::Jsonl, 0, 0)),
      parsed_lines(
          R"({"start": 2, "end": 60, "address": 160, "address7": 80, "rw": "W", "address_ack": true, "data": [90], "acks": [true], "end_by": "stop"}
)"));
}

// A random read, a write NACKed at its address, a START cut short and a long write that the
// capture cuts off, at 8 MHz.
CaptureBuilder mixed_capture() {
  CaptureBuilder capture;
  capture.idle().random_read(0xa0, 0x10, {0x12, 0x34}).idle();
  capture.start().byte(0x78).nack().stop().idle();
  capture.start().bit(true).start().byte(0x3c).ack();
  // The bit after each byte is its acknowledge, where a high level is a NACK, so just the fifth
  // byte, 0xF4, is refused. Ten bytes are more than the text format shows on a line, and the
  // missing STOP leaves the transfer open at the end.
  for (int i = 0; i < 10; ++i) capture.byte(static_cast<std::uint8_t>(0xf0 + i)).bit(i == 4);
  return capture;
}

TEST(Transfers, ThreeFormatsOfOneCapture) {
  const std::string bytes = mixed_capture().file_bytes();
  const auto jsonl = transfers(bytes, {"--format", "jsonl", "--samplerate", "8M"});
  EXPECT_EQ(jsonl.status, 0) << jsonl.err;
  EXPECT_EQ(
      jsonl.out,
      R"({"start": 2, "end": 60, "gap": null, "start_s": 2.5e-07, "end_s": 7.5e-06, "gap_s": null, "address": 160, "address7": 80, "rw": "W", "address_ack": true, "data": [16], "acks": [true], "end_by": "start"}
{"start": 60, "end": 145, "gap": 0, "start_s": 7.5e-06, "end_s": 1.8125e-05, "gap_s": 0, "address": 161, "address7": 80, "rw": "R", "address_ack": true, "data": [18, 52], "acks": [true, false], "end_by": "stop"}
{"start": 148, "end": 179, "gap": 3, "start_s": 1.85e-05, "end_s": 2.2375e-05, "gap_s": 3.75e-07, "address": 120, "address7": 60, "rw": "W", "address_ack": false, "data": [], "acks": [], "end_by": "stop"}
{"start": 182, "end": 189, "gap": 3, "start_s": 2.275e-05, "end_s": 2.3625e-05, "gap_s": 3.75e-07, "address": null, "address7": null, "rw": null, "address_ack": null, "data": [], "acks": [], "end_by": "start"}
{"start": 189, "end": 487, "gap": 0, "start_s": 2.3625e-05, "end_s": 6.0875e-05, "gap_s": 0, "address": 60, "address7": 30, "rw": "W", "address_ack": true, "data": [240, 241, 242, 243, 244, 245, 246, 247, 248, 249], "acks": [true, true, true, true, false, true, true, true, true, true], "end_by": "end"}
)");
  const auto csv = transfers(bytes, {"--format", "csv", "--samplerate", "8M"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "start,end,start_s,end_s,address,address7,rw,address_ack,data,acks,end_by,gap,gap_s\r\n"
            "2,60,2.5e-07,7.5e-06,A0,0x50,W,A,10,A,start,,\r\n"
            "60,145,7.5e-06,1.8125e-05,A1,0x50,R,A,12 34,AN,stop,0,0\r\n"
            "148,179,1.85e-05,2.2375e-05,78,0x3C,W,N,,,stop,3,3.75e-07\r\n"
            "182,189,2.275e-05,2.3625e-05,,,,,,,start,3,3.75e-07\r\n"
            "189,487,2.3625e-05,6.0875e-05,3C,0x1E,W,A,F0 F1 F2 F3 F4 F5 F6 F7 F8 "
            "F9,AAAANAAAAA,end,0,0\r\n");
  const auto text = transfers(bytes, {"--samplerate", "8M"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(
      text.out,
      "       0.000 ms  #2                          0x50 W  10 | A A                             "
      "         REPEATED START\n"
      "       0.008 ms  #60                   +0 s  0x50 R  12 34! | A A N                       "
      "         STOP\n"
      "       0.018 ms  #148               +375 ns  0x3C W! | N                                  "
      "         STOP\n"
      "       0.023 ms  #182               +375 ns  no address                                   "
      "         REPEATED START\n"
      "       0.024 ms  #189                  +0 s  0x1E W  F0 F1 F2 F3 F4! F5 F6 F7 +2 more | A "
      "A A A A N A A A  CAPTURE ENDS\n"
      "5 transfers; 0x1E: 0 reads, 1 write; 0x3C: 0 reads, 1 write; 0x50: 1 read, 1 write; "
      "1 without address; 1 address NACK; 1 data NACK; 1 read ended by the master's NACK\n");
  // Without the rate: no times at all.
  const auto csv_no_rate = transfers(bytes, {"--format", "csv"});
  EXPECT_NE(csv_no_rate.out.find("\r\n2,60,,,A0,0x50,W,A,10,A,start,,\r\n"), std::string::npos);
}

// The gap of a transfer runs from where the bus was last released: the end of the transfer before
// it (0 after a repeated START), or a later STOP on an idle bus; the first transfer has none.
TEST(Transfers, GapsSinceTheBusWasReleased) {
  CaptureBuilder b;
  b.idle(10).start().byte(0xa0).ack().stop().idle(100);
  b.start().byte(0xa0).ack().start().byte(0xa1).ack().byte(0x10).nack().stop();
  const std::size_t before = b.size();
  b.idle(20).bit(false).bit(true).stop();  // a STOP on the idle bus, no transfer
  b.idle(50).start().byte(0xa0).ack().stop().idle();
  // That STOP: SDA rising while SCL is high.
  std::size_t idle_stop = before;
  while ((b.words()[idle_stop - 1] & 3) != 1 || (b.words()[idle_stop] & 3) != 3) ++idle_stop;
  const auto r = transfers(b.file_bytes(), {"--format", "jsonl", "--samplerate", "1k"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<nlohmann::json> got;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) got.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(got[0]["gap"].is_null());
  EXPECT_TRUE(got[0]["gap_s"].is_null());
  const auto gap = [&](std::size_t k) { return got[k]["gap"].get<std::uint64_t>(); };
  const auto start = [&](std::size_t k) { return got[k]["start"].get<std::uint64_t>(); };
  EXPECT_EQ(gap(1), start(1) - got[0]["end"].get<std::uint64_t>());
  EXPECT_GT(gap(1), 100u);
  EXPECT_DOUBLE_EQ(got[1]["gap_s"].get<double>(), static_cast<double>(gap(1)) / 1e3);
  EXPECT_EQ(got[1]["end"], start(2));  // a repeated START
  EXPECT_EQ(gap(2), 0u);
  EXPECT_EQ(gap(3), start(3) - idle_stop);
  const std::uint64_t fourth = start(3);
  // Without a rate: in samples only.
  const auto csv = transfers(b.file_bytes(), {"--format", "csv"});
  EXPECT_NE(csv.out.find(",stop," + std::to_string(fourth - idle_stop) + ",\r\n"),
            std::string::npos)
      << csv.out;
  const auto text = transfers(b.file_bytes(), {});
  EXPECT_NE(text.out.find("#" + std::to_string(fourth) + " "), std::string::npos);
  EXPECT_NE(text.out.find(" +" + std::to_string(fourth - idle_stop) + "  0x50 W"),
            std::string::npos)
      << text.out;
  // --summary: the last line alone; it is text, so no other format goes with it.
  const auto summary = transfers(b.file_bytes(), {"--summary"});
  EXPECT_EQ(summary.status, 0);
  EXPECT_EQ(summary.out, text.out.substr(text.out.rfind('\n', text.out.size() - 2) + 1));
  const auto mixed = transfers(b.file_bytes(), {"--summary", "--format", "csv"});
  EXPECT_EQ(mixed.status, 2);
  EXPECT_NE(mixed.err.find("--summary"), std::string::npos);
}

TEST(Transfers, LongTransfersHandedOverInPiecesGiveTheSameRecords) {
  CaptureBuilder capture;
  capture.idle();
  // The transfers have 2, 9 and 16 data bytes, and each third byte is NACKed, so the refused bytes
  // fall at different places within a piece.
  for (int t = 0; t < 3; ++t) {
    capture.start().byte(0xa0).ack();
    for (int i = 0; i < 7 * t + 2; ++i) capture.byte(static_cast<std::uint8_t>(i)).bit(i % 3 == 2);
    capture.stop().idle();
  }
  // Ends without a STOP and without the last acknowledge, so an open transfer is cut into pieces
  // too.
  capture.start().byte(0xa1).ack().byte(0x42).ack().byte(0x43);
  const std::string bytes = capture.file_bytes();
  for (auto kind : {analysis::TransferFormatKind::Jsonl, analysis::TransferFormatKind::Csv,
                    analysis::TransferFormatKind::Text}) {
    const std::string whole = listed(bytes, kind, 1e6, 0);
    // Pieces of 2 bytes end exactly with the transfers of 2 and 16 bytes, and pieces of 5 fall
    // inside them; both must leave the output as it is for whole transfers. In text the limit of
    // eight bytes has to be counted across pieces.
    for (std::size_t piece : {1u, 2u, 5u}) {
      EXPECT_EQ(listed(bytes, kind, 1e6, piece), whole) << static_cast<int>(kind) << " " << piece;
    }
  }
}

TEST(Transfers, EmptyCaptureOutputFileAndDefaultName) {
  TempDir dir;
  testing::write_file(dir / "empty.bin", "");
  testing::write_file(dir / "odd.bin", "\x03");
  for (const char* capture : {"empty.bin", "odd.bin"}) {
    SCOPED_TRACE(capture);
    const auto jsonl =
        run_tool(I2C_CAPTURE_PROGRAM, {"transfers", capture, "--format", "jsonl"}, dir.path());
    EXPECT_EQ(jsonl.status, 0);
    EXPECT_EQ(jsonl.out, "");
    EXPECT_EQ(
        run_tool(I2C_CAPTURE_PROGRAM, {"transfers", capture, "--format", "csv"}, dir.path()).out,
        "start,end,start_s,end_s,address,address7,rw,address_ack,data,acks,end_by,gap,gap_s\r\n");
    EXPECT_EQ(run_tool(I2C_CAPTURE_PROGRAM, {"transfers", capture}, dir.path()).out,
              "0 transfers; 0 address NACKs; 0 data NACKs; 0 reads ended by the master's "
              "NACK\n");
    EXPECT_EQ(run_tool(I2C_CAPTURE_PROGRAM, {"transfers", capture, "--summary"}, dir.path()).out,
              "0 transfers; 0 address NACKs; 0 data NACKs; 0 reads ended by the master's "
              "NACK\n");
  }

  // tmp_ravu.bin when no capture is named; -o writes the file and nothing on standard output.
  const std::string bytes = mixed_capture().file_bytes();
  testing::write_file(dir / "tmp_ravu.bin", bytes);
  const auto to_stdout =
      run_tool(I2C_CAPTURE_PROGRAM, {"transfers", "--format", "jsonl"}, dir.path());
  EXPECT_EQ(to_stdout.status, 0);
  EXPECT_EQ(to_stdout.out, transfers(bytes, {"--format", "jsonl"}).out);
  const auto to_file = run_tool(I2C_CAPTURE_PROGRAM,
                                {"transfers", "--format", "jsonl", "-o", "list.jsonl"}, dir.path());
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(testing::read_file(dir / "list.jsonl"), to_stdout.out);
}

// A file read as ours only because nothing else matched says so when it looks like no capture of
// ours, and names -I raw: a text file, and one-byte raw samples; exit status 0 all the same. Given
// as ours, or looking like one, it says nothing of the kind.
TEST(Transfers, ReadAsOursByDefaultSaysHowWhenItLooksWrong) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "Lines of a README, nothing like a capture.\n";
  CaptureBuilder bus;
  for (int i = 0; i < 30; ++i) bus.idle().random_read(0x50, 0x00, {1, 2, 3}).idle();
  std::string bytes;  // one byte a sample, SCL in bit 2 and SDA in bit 3, as sigrok-cli writes
  for (const std::uint16_t word : bus.words()) bytes += static_cast<char>((word & 3u) << 2);
  const std::string hint = "read as a capture of ours";
  for (const std::string* looks_wrong : {&text, &bytes}) {
    const auto r = transfers(*looks_wrong, {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(hint), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("-I raw --unitsize N"), std::string::npos) << r.err;
    EXPECT_EQ(transfers(*looks_wrong, {"-I", "capture"}).err.find(hint), std::string::npos);
  }
  const auto ours = transfers(bus.file_bytes(), {});
  EXPECT_EQ(ours.err.find(hint), std::string::npos) << ours.err;
}

TEST(Transfers, BadUsageAndBadInput) {
  TempDir dir;
  testing::write_file(dir / "cap.bin", mixed_capture().file_bytes());
  struct Bad {
    std::vector<std::string> args;
    const char* says;
  };
  // 0xA0 is 160, beyond the 127 a 7-bit address can reach, and the message points to the likely
  // cause, the address byte given in place of 0x50. The name extra.bin is refused because cap.bin
  // is already the capture. The last case keeps the tool from overwriting its own input.
  const Bad usage[] = {
      {{"--format", "xml"}, "--format"},     {{"--address", "0xA0"}, "shifted left by one"},
      {{"--address", "fifty"}, "--address"}, {{"--samplerate", "fast"}, "--samplerate"},
      {{"extra.bin"}, "extra.bin"},          {{"-o", "cap.bin"}, "capture itself"},
  };
  for (const Bad& b : usage) {
    std::vector<std::string> args = {"transfers", "cap.bin"};
    args.insert(args.end(), b.args.begin(), b.args.end());
    const auto r = run_tool(I2C_CAPTURE_PROGRAM, args, dir.path());
    EXPECT_EQ(r.status, 2) << b.says;
    EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
    // A refused command writes nothing here, so a program reading the records never takes the
    // message for one.
    EXPECT_EQ(r.out, "");
  }
  const auto missing = run_tool(I2C_CAPTURE_PROGRAM, {"transfers", "none.bin"}, dir.path());
  // A capture that cannot be read is a failure of the run, not of the usage, hence 1 and not 2.
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.rfind("i2c-capture: none.bin: ", 0), 0u) << missing.err;
  // The first newline must also be the last character. The check of the prefix before it rules out
  // an empty message.
  EXPECT_EQ(missing.err.find('\n'), missing.err.size() - 1) << "one line";
}

}  // namespace
}  // namespace i2c::tool
