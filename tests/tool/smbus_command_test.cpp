// i2c-capture smbus end to end: the three formats of one capture, the notes for well-known
// addresses, the errors of the command line and of profiles, and a large capture read on every
// core as a pipe reads it in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/capture_builder.h"
#include "support/smbus_traffic.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {
namespace {

using Bytes = std::optional<std::vector<std::uint8_t>>;

// READ_VIN with its PEC, MFR_ID whose text needs quoting, OPERATION written with a bad PEC to
// another device, and a battery's Temperature.
std::string four_transactions() {
  // The sample positions and times expected in ThreeFormatsOfOneCapture follow from this exact
  // sequence, so a byte or transaction added or removed here shifts every later start and end
  // there. ReportGainsAnSmbusSectionWithAProfile also relies on there being exactly one bad PEC.
  CaptureBuilder bus;
  bus.idle();
  // Words go low byte first: A0 D2 is 0xD2A0, in PMBus's LINEAR11 an exponent of -6 (top five bits
  // 11010) and a mantissa of 0x2A0 = 672, so 672 / 64 = 10.5 V. The pair {true, true} comes out as
  // PEC ok, {true, false} below as bad, and no pair as none.
  smbus_transaction(bus, 0x40, Bytes{{0x88}}, Bytes{{0xA0, 0xD2}}, {true, true});
  // The leading 3 is the block's byte count; the decoded read holds only the three bytes after it.
  // The comma and the quote make both the CSV and the JSON writer escape the value.
  smbus_transaction(bus, 0x40, Bytes{{0x99}}, Bytes{{3, 'A', ',', '"'}});
  smbus_transaction(bus, 0x41, Bytes{{0x01, 0x80}}, std::nullopt, {true, false});
  smbus_transaction(bus, 0x0B, Bytes{{0x08}}, Bytes{{0xA6, 0x0B}});
  return bus.file_bytes();
}

// Standard error as text: Windows ends its lines with CR LF.
ToolResult smbus(const TempDir& dir, std::vector<std::string> args) {
  // The vector is taken by value, so callers pass only what follows the subcommand and their own
  // list stays unchanged.
  args.insert(args.begin(), "smbus");
  ToolResult r = run_tool(I2C_CAPTURE_PROGRAM, args, dir.path());
  // Only standard error is normalised. Standard output is left as it came, because the CSV
  // format's own CR LF line ends are part of what is compared.
  r.err.erase(std::remove(r.err.begin(), r.err.end(), '\r'), r.err.end());
  return r;
}

// Each output is compared whole, so key order, number formatting, column widths and line ends are
// all pinned. The PMBus profile applies to all addresses here, yet the battery's command 0x08 gets
// no name from it, which shows how each format writes an unnamed command.
TEST(SmbusCommand, ThreeFormatsOfOneCapture) {
  TempDir dir;
  write_file(dir / "cap.bin", four_transactions());
  const std::vector<std::string> common = {"cap.bin", "--samplerate", "1M", "--profile", "pmbus"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = common;
    args.insert(args.end(), more.begin(), more.end());
    return smbus(dir, args);
  };
  const ToolResult jsonl = with({"--format", "jsonl"});
  EXPECT_EQ(jsonl.status, 0) << jsonl.err;
  EXPECT_EQ(
      jsonl.out,
      R"({"start": 2, "end": 172, "start_s": 2e-06, "end_s": 0.000172, "address7": 64, "kind": "read word", "command": 136, "write": [], "read": [160, 210], "pec": "ok", "nack": null, "name": "READ_VIN", "value": 10.5, "unit": "V"}
{"start": 177, "end": 374, "start_s": 0.000177, "end_s": 0.000374, "address7": 64, "kind": "block read", "command": 153, "write": [], "read": [65, 44, 34], "pec": "none", "nack": null, "name": "MFR_ID", "value": "A,\"", "unit": null}
{"start": 379, "end": 491, "start_s": 0.000379, "end_s": 0.000491, "address7": 65, "kind": "write byte", "command": 1, "write": [128], "read": [], "pec": "bad", "nack": null, "name": "OPERATION", "value": 128, "unit": null}
{"start": 496, "end": 639, "start_s": 0.000496, "end_s": 0.000639, "address7": 11, "kind": "read word", "command": 8, "write": [], "read": [166, 11], "pec": "none", "nack": null, "name": null, "value": null, "unit": null}
)");
  // What is null or an empty list in JSON is an empty field here, addresses and commands are in
  // hex, and the text A," is quoted with its inner quote doubled.
  const ToolResult csv = with({"--format", "csv"});
  EXPECT_EQ(csv.out,
            "start,end,start_s,end_s,address7,kind,command,write,read,pec,nack,name,value,unit\r\n"
            "2,172,2e-06,0.000172,0x40,read word,0x88,,A0 D2,ok,,READ_VIN,10.5,V\r\n"
            "177,374,0.000177,0.000374,0x40,block read,0x99,,41 2C 22,none,,MFR_ID,\"A,\"\"\",\r\n"
            "379,491,0.000379,0.000491,0x41,write byte,0x01,80,,bad,,OPERATION,128,\r\n"
            "496,639,0.000496,0.000639,0x0B,read word,0x08,,A6 0B,none,,,,\r\n");
  // Without --format the output is the text listing. A command without a name falls back to its
  // code and raw bytes, and the totals and the profiles used follow the last transaction.
  const ToolResult text = with({});
  EXPECT_EQ(text.out,
            "       0.002 ms  #2            0x40  read word           READ_VIN = 10.5 V  PEC ok\n"
            "       0.177 ms  #177          0x40  block read          MFR_ID = \"A,\"\"\n"
            "       0.379 ms  #379          0x41  write byte          OPERATION = 128  PEC bad\n"
            "       0.496 ms  #496          0x0B  read word           0x08  read A6 0B\n"
            "4 transactions: 1 write byte, 2 read word, 1 block read; PEC 1 ok, 1 bad; NACK 0 "
            "address, 0 data\n"
            "Profiles: PMBus for every address\n");
  // Each record is JSON with every key.
  std::istringstream lines(jsonl.out);
  // The fixed text above could match and still not be valid JSON; parsing proves that it is. The
  // 14 keys are the same fields as the CSV header's columns, present even when null.
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json record = nlohmann::json::parse(line);
    EXPECT_EQ(record.size(), 14u);
  }
}

// The same capture is read twice: without profiles each well-known address gets a hint on standard
// error, and once both addresses are given a profile the hints must be gone.
TEST(SmbusCommand, WellKnownAddressesNameTheirProfile) {
  CaptureBuilder bus;
  bus.idle();
  smbus_transaction(bus, 0x0B, Bytes{{0x08}}, Bytes{{0xA6, 0x0B}});
  // The third byte read, 0x30, is the PEC, supplied as data instead of through the flags. It is
  // the CRC-8 of B4 07 B5 D2 3A, address bytes included, so another address or data byte needs
  // another value here.
  smbus_transaction(bus, 0x5A, Bytes{{0x07}}, Bytes{{0xD2, 0x3A, 0x30}});
  TempDir dir;
  write_file(dir / "cap.bin", bus.file_bytes());
  const ToolResult bare = smbus(dir, {"cap.bin", "--format", "jsonl"});
  EXPECT_EQ(bare.status, 0);
  EXPECT_EQ(bare.err,
            "i2c-capture: 0x0B is the default address of a smart battery: --device 0x0B=sbs names "
            "its commands\n"
            "i2c-capture: 0x5A is the default address of an MLX90614 thermometer: --device "
            "0x5A=mlx90614 names its commands\n");
  // Addresses are accepted in hex and in decimal: 90 is 0x5A.
  const ToolResult named = smbus(
      dir, {"cap.bin", "--format", "jsonl", "--device", "0x0B=sbs", "--device", "90=mlx90614"});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.err, "");
  std::istringstream lines(named.out);
  std::vector<nlohmann::json> records;
  for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["name"], "Temperature");
  // 0x0BA6 is 2982 tenths of a kelvin. 298.2 has no exact binary form, hence the tolerance.
  EXPECT_NEAR(records[0]["value"].get<double>(), 298.2, 1e-9);
  EXPECT_EQ(records[0]["unit"], "K");
  EXPECT_EQ(records[1]["name"], "TOBJ1");
  EXPECT_EQ(records[1]["pec"], "ok");
  EXPECT_EQ(records[1]["unit"], "°C");
}

TEST(SmbusCommand, UsageAndProfileErrorsExitTwo) {
  TempDir dir;
  write_file(dir / "cap.bin", four_transactions());
  // The code stands on the third line of this file, which is the line number the messages below
  // must give.
  write_file(dir / "bad.toml",
             "name = \"x\"\n[[command]]\ncode = 0x1FF\nname = \"A\"\ntype = \"read byte\"\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Each err is the beginning of the expected message. It stops early where the rest is not
  // pinned, as after missing.toml, and an empty one accepts any text. In the duplicate case 11 is
  // 0x0B in decimal, so addresses are compared by value, not by spelling.
  const Case cases[] = {
      {{"--profile", "pmbusx"},
       "i2c-capture: --profile pmbusx: no such profile; the built-in ones are pmbus, sbs, "
       "mlx90614, or give a FILE.toml\n"},
      {{"--profile", "bad.toml"},
       "i2c-capture: bad.toml: line 3: code beyond 0xFF: a command code is one byte\n"},
      {{"--device", "0x40=bad.toml"},
       "i2c-capture: bad.toml: line 3: code beyond 0xFF: a command code is one byte\n"},
      {{"--profile", "missing.toml"}, "i2c-capture: missing.toml: "},
      {{"--device", "0x0B"},
       "i2c-capture: --device 0x0B: give ADDR=NAME or ADDR=FILE.toml, as 0x0B=sbs\n"},
      {{"--device", "0x80=sbs"}, "i2c-capture: --device: 0x80 is beyond the 7-bit addresses"},
      {{"--device", "0x0B=sbs", "--device", "11=pmbus"},
       "i2c-capture: --device 11=pmbus: that address has a profile already\n"},
      {{"--address", "200"}, "i2c-capture: --address: 200 is beyond the 7-bit addresses"},
      {{"--pec", "maybe"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"cap.bin"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args.back());
    const ToolResult r = smbus(dir, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Comparing from position 0 keeps substr from throwing when the message is shorter than
    // expected; the check then simply fails.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
  }
}

// READ_VOUT carries only a mantissa, so its value depends on a VOUT_MODE write that the window
// leaves out. The command must therefore follow the traffic before --from without listing it.
TEST(SmbusCommand, AWindowListsItsTransactionsWithThePmbusStateBeforeIt) {
  // VOUT_MODE (N = -9) before the window, READ_VOUT (0x0C00: 6 V) in it.
  CaptureBuilder bus;
  bus.idle();
  // The low five bits of 0x17 are 10111, which is 23 - 32 = -9 in two's complement; 0x0C00 = 3072
  // then gives 3072 / 512 = 6.
  smbus_transaction(bus, 0x40, Bytes{{0x20, 0x17}}, std::nullopt);
  smbus_transaction(bus, 0x0B, Bytes{{0x08}}, Bytes{{0xA6, 0x0B}});  // a battery, before it
  // Taken before the next transaction is added, the size is the index of the first sample that
  // follows, so the window opens between the battery's transaction and READ_VOUT.
  const std::size_t window_from = bus.size();
  smbus_transaction(bus, 0x40, Bytes{{0x8B}}, Bytes{{0x00, 0x0C}});
  TempDir dir;
  write_file(dir / "cap.bin", bus.file_bytes());
  const ToolResult r = smbus(dir, {"cap.bin", "--format", "jsonl", "--profile", "pmbus", "--from",
                                   "#" + std::to_string(window_from)});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // the battery is outside the window
  std::istringstream lines(r.out);
  std::vector<nlohmann::json> records;
  for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["name"], "READ_VOUT");
  // Dividing by a power of two is exact, so plain equality holds.
  EXPECT_EQ(records[0]["value"], 6.0);
}

TEST(SmbusCommand, ReportGainsAnSmbusSectionWithAProfile) {
  TempDir dir;
  write_file(dir / "cap.bin", four_transactions());
  const ToolResult plain =
      run_tool(I2C_CAPTURE_PROGRAM, {"report", "cap.bin", "-o", "r.html"}, dir.path());
  ASSERT_EQ(plain.status, 0) << plain.err;
  // The page is read before the next run, which writes to the same r.html.
  EXPECT_EQ(read_file(dir / "r.html").find("id=\"smbus\""), std::string::npos);
  const ToolResult r = run_tool(
      I2C_CAPTURE_PROGRAM,
      {"report", "cap.bin", "-o", "r.html", "--samplerate", "1M", "--smbus-device", "0x41=pmbus"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_file(dir / "r.html");
  // Later searches start from this position, so an earlier part of the page cannot satisfy them.
  const std::size_t section = page.find("<section id=\"smbus\">");
  ASSERT_NE(section, std::string::npos);
  EXPECT_NE(page.find("<span id=\"smbus-pec-bad\">1</span>", section), std::string::npos);
  // OPERATION written to 0x41 with a bad PEC; the other devices' commands without names.
  EXPECT_NE(page.find("<tr><td>0x41</td><td>0x01</td><td class=\"l\">OPERATION</td><td "
                      "class=\"l\">write byte</td><td>1</td><td>0</td><td>1</td></tr>",
                      section),
            std::string::npos);
  EXPECT_NE(page.find("<tr><td>0x40</td><td>0x88</td><td class=\"l\"></td>", section),
            std::string::npos);
  // The failure links to its figure, drawn at the PEC byte.
  const std::size_t link =
      page.find("<p id=\"smbus-failures\">First PEC failures: <a href=\"#wave-");
  ASSERT_NE(link, std::string::npos);
  // The inner search lands on the # of the link, and the first hyphen after it ends "#wave-", so
  // the id runs from the next character to the closing quote.
  const std::size_t id_from = page.find('-', page.find("#wave-", link)) + 1;
  const std::string id = page.substr(id_from, page.find('"', id_from) - id_from);
  EXPECT_NE(page.find("<figure id=\"wave-" + id + "\"><figcaption>PEC failure at"),
            std::string::npos);
  const ToolResult bad = run_tool(
      I2C_CAPTURE_PROGRAM, {"report", "cap.bin", "-o", "r.html", "--profile", "x"}, dir.path());
  EXPECT_EQ(bad.status, 2);
}

}  // namespace
}  // namespace i2c::testing
