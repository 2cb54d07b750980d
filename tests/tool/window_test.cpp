// --from and --to on every subcommand that reads a capture: only what starts in the window is
// listed, rebuilt, timed or drawn, as a whole decode finds it; convert and export cut the samples.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/capture_builder.h"
#include "support/random_capture.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {
namespace {

ToolResult tool(const std::vector<std::string>& args, const TempDir& dir) {
  return run_tool(I2C_CAPTURE_PROGRAM, args, dir.path());
}

std::vector<nlohmann::json> lines_of(const std::string& jsonl) {
  std::vector<nlohmann::json> records;
  std::istringstream in(jsonl);
  for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));
  return records;
}

// Writes of a counting byte to a 24c02, each at its own address, with a read now and then; one
// SCL high sample at 1 MHz at 100 MHz breaks Fast-mode Plus's t_HIGH everywhere.
std::string counting_capture() {
  CaptureBuilder b;
  b.idle(10);
  for (int i = 0; i < 40; ++i) {
    b.start().byte(0xa0).ack().byte(static_cast<std::uint8_t>(i)).ack();
    b.byte(static_cast<std::uint8_t>(0x40 + i)).ack().stop().idle(30);
    if (i % 5 == 0) {
      b.random_read(0xa0, static_cast<std::uint8_t>(i), {static_cast<std::uint8_t>(0x40 + i)});
      b.idle(30);
    }
  }
  return b.file_bytes();
}

TEST(Window, EverySubcommandTakesWhatStartsInside) {
  TempDir dir;
  write_file(dir / "bus.bin", counting_capture());
  const auto whole = tool({"transfers", "bus.bin", "--format", "jsonl"}, dir);
  ASSERT_EQ(whole.status, 0) << whole.err;
  const auto all = lines_of(whole.out);
  ASSERT_GT(all.size(), 40u);
  // A window that opens and closes inside transfers, as a sample index and as a time at 1 MHz.
  const std::uint64_t from = all[10]["start"].get<std::uint64_t>() + 5;
  const std::uint64_t to = all[30]["start"].get<std::uint64_t>() + 5;
  std::vector<nlohmann::json> inside;
  for (const auto& t : all) {
    const auto start = t["start"].get<std::uint64_t>();
    if (start >= from && start < to) inside.push_back(t);
  }
  const std::vector<std::vector<std::string>> windows = {
      {"--from", "#" + std::to_string(from), "--to", "#" + std::to_string(to)},
      {"--samplerate", "1M", "--from", std::to_string(from) + "us", "--to",
       std::to_string(static_cast<double>(to) / 1000.0) + "ms"}};
  for (const auto& window : windows) {
    SCOPED_TRACE(window[1]);
    std::vector<std::string> args = {"transfers", "bus.bin", "--format", "jsonl"};
    args.insert(args.end(), window.begin(), window.end());
    const auto listed = tool(args, dir);
    ASSERT_EQ(listed.status, 0) << listed.err;
    auto got = lines_of(listed.out);
    ASSERT_EQ(got.size(), inside.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      for (const char* key : {"start", "end", "gap", "address", "data", "acks", "end_by"}) {
        EXPECT_EQ(got[k][key], inside[k][key]) << key;
      }
    }
  }
  // Another format, read through the same window: a VCD of the whole capture.
  ASSERT_EQ(tool({"export", "bus.bin", "-o", "all.vcd", "--samplerate", "1M"}, dir).status, 0);
  const auto from_vcd = tool({"transfers", "all.vcd", "--format", "jsonl", windows[0][0],
                              windows[0][1], windows[0][2], windows[0][3]},
                             dir);
  ASSERT_EQ(from_vcd.status, 0) << from_vcd.err;
  ASSERT_EQ(lines_of(from_vcd.out).size(), inside.size());
  EXPECT_EQ(lines_of(from_vcd.out).front()["start"], inside.front()["start"]);

  const std::vector<std::string> window = windows[0];
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), window.begin(), window.end());
    return tool(args, dir);
  };

  // convert cuts the samples; the other subcommands on the cut file see its transfers (those
  // that start inside, but the first, cut short at its START) from its own first sample.
  const std::string bytes = read_file(dir / "bus.bin");
  ASSERT_EQ(with({"convert", "bus.bin", "-I", "capture", "-o", "cut.bin"}).status, 0);
  EXPECT_EQ(read_file(dir / "cut.bin"), bytes.substr(2 * from, 2 * (to - from)));
  const auto vcd = with({"export", "bus.bin", "-o", "cut.vcd", "--samplerate", "1M"});
  ASSERT_EQ(vcd.status, 0) << vcd.err;
  ASSERT_EQ(tool({"export", "cut.bin", "-o", "cut2.vcd", "--samplerate", "1M"}, dir).status, 0);
  const auto body = [&](const char* name) {  // past its comment, which names the file
    const std::string dump = read_file(dir / name);
    return dump.substr(dump.find('\n'));
  };
  EXPECT_EQ(body("cut.vcd"), body("cut2.vcd"));

  // decode: the lines of the events in the window; a window past every event has none.
  const auto events = with({"decode", "bus.bin"});
  ASSERT_EQ(events.status, 0) << events.err;
  const auto whole_events = tool({"decode", "bus.bin"}, dir);
  EXPECT_LT(events.out.size(), whole_events.out.size());
  EXPECT_NE(whole_events.out.find(events.out.substr(0, 200)), std::string::npos);
  EXPECT_EQ(tool({"decode", "bus.bin", "--from", "#" + std::to_string(bytes.size())}, dir).out, "");

  // eeprom: the bytes of the writes that start inside, and no other.
  ASSERT_EQ(with({"eeprom", "bus.bin", "--chip", "24c02", "-o", "image.bin"}).status, 0);
  const std::string image = read_file(dir / "image.bin");
  ASSERT_EQ(image.size(), 256u);
  for (unsigned a = 0; a < 40; ++a) {
    bool written = false;
    for (const auto& t : inside) {
      written = written || (t["rw"] == "W" && t["data"].size() == 2 && t["data"][0] == a);
    }
    EXPECT_EQ(static_cast<unsigned char>(image[a]), written ? 0x40 + a : 0xff) << a;
  }

  // timing: measurements that start inside, placed in the capture.
  const auto timed = with(
      {"timing", "bus.bin", "--samplerate", "100M", "--mode", "fast-plus", "--format", "json"});
  ASSERT_EQ(timed.status, 0) << timed.err;
  const auto whole_timed =
      tool({"timing", "bus.bin", "--samplerate", "100M", "--mode", "fast-plus", "--format", "json"},
           dir);
  const auto a = nlohmann::json::parse(timed.out);
  const auto b = nlohmann::json::parse(whole_timed.out);
  ASSERT_FALSE(a["violations"].empty());
  EXPECT_LT(a["violations"].size(), b["violations"].size());
  for (const auto& v : a["violations"]) {
    EXPECT_GE(v["sample"].get<std::uint64_t>(), from);
    EXPECT_LT(v["sample"].get<std::uint64_t>(), to);
    bool also = false;
    for (const auto& w : b["violations"]) also = also || w == v;
    EXPECT_TRUE(also) << v;
  }

  // smbus: the transactions of the transfers that start inside.
  const auto transactions = with({"smbus", "bus.bin", "--format", "jsonl"});
  ASSERT_EQ(transactions.status, 0) << transactions.err;
  const auto read_in = lines_of(transactions.out);
  EXPECT_FALSE(read_in.empty());
  EXPECT_LT(read_in.size(),
            lines_of(tool({"smbus", "bus.bin", "--format", "jsonl"}, dir).out).size());
  for (const auto& t : read_in) {
    EXPECT_GE(t["start"].get<std::uint64_t>(), from);
    EXPECT_LT(t["start"].get<std::uint64_t>(), to);
  }

  // report: the transfers of the window, counted and drawn.
  ASSERT_EQ(with({"report", "bus.bin", "-o", "page.html"}).status, 0);
  const std::string page = read_file(dir / "page.html");
  EXPECT_NE(page.find("id=\"transfers\">" + std::to_string(inside.size()) + "<"),
            std::string::npos);
  EXPECT_NE(page.find("id=\"window\""), std::string::npos);
  EXPECT_NE(page.find("First transfer, at #" + inside[0]["start"].dump()), std::string::npos);
}

// A window that opens late is decoded from the last cut point before it: on random traffic and on
// random levels, every window gives what the whole listing gives inside it, gaps included.
TEST(Window, StartedAtACutPointTheListingIsThatOfTheWholeDecode) {
  TempDir dir;
  const std::pair<const char*, std::string> captures[] = {
      {"traffic.bin", random_traffic_capture(11, 300)},
      {"levels.bin", random_levels_capture(5, 200000)}};
  for (const auto& [name, bytes] : captures) {
    write_file(dir / name, bytes);
    const auto whole = tool({"transfers", name, "--format", "csv"}, dir);
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::vector<std::pair<std::uint64_t, std::string>> rows;  // start, line
    std::istringstream in(whole.out);
    std::string header;
    std::getline(in, header);
    for (std::string line; std::getline(in, line);) rows.emplace_back(std::stoull(line), line);
    ASSERT_GT(rows.size(), 20u) << name;
    const std::uint64_t samples = bytes.size() / 2;
    for (const std::uint64_t from : {samples / 7, samples / 2, samples - samples / 9}) {
      for (const std::uint64_t to : {from + samples / 50, samples}) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(from) + " " + std::to_string(to));
        const auto part = tool({"transfers", name, "--format", "csv", "--from",
                                "#" + std::to_string(from), "--to", "#" + std::to_string(to)},
                               dir);
        ASSERT_EQ(part.status, 0) << part.err;
        std::string expected = header + "\n";
        for (const auto& [start, line] : rows) {
          if (start >= from && start < to) expected += line + "\n";
        }
        EXPECT_EQ(part.out, expected);
        // The warnings about the lines are the same; the count of STARTs and STOPs read where SCL
        // rose is that of the part decoded.
        const auto lines_warnings = [](const std::string& err) {
          std::string kept;
          std::istringstream lines(err);
          for (std::string line; std::getline(lines, line);) {
            if (line.find("in a sample in which SCL rose") == std::string::npos) kept += line;
          }
          return kept;
        };
        EXPECT_EQ(lines_warnings(part.err), lines_warnings(whole.err));
      }
    }
  }
}

TEST(Window, BoundsThatWillNotDoAreUsageErrors) {
  TempDir dir;
  write_file(dir / "bus.bin", counting_capture());
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--from", "1.5ms"},  // no rate to place it
                                             {"--from", "1.5"},
                                             {"--from", "#"},
                                             {"--from", "2 parsecs"},
                                             {"--from", "#100", "--to", "#100"}}) {
    std::vector<std::string> command = {"transfers", "bus.bin"};
    command.insert(command.end(), args.begin(), args.end());
    const auto r = tool(command, dir);
    EXPECT_EQ(r.status, 2) << args[1];
    EXPECT_NE(r.err.find(args.size() > 2 ? "--to" : "--from"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace i2c::testing
