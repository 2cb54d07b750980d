// i2c-capture report end to end: the page's sections and figures, its numbers against those of
// `transfers`, `eeprom` and `timing`, its bounds on a long capture, and its errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/capture_builder.h"
#include "support/svg_texts.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {
namespace {

ToolResult tool(const std::vector<std::string>& args, const TempDir& dir) {
  return run_tool(I2C_CAPTURE_PROGRAM, args, dir.path());
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

std::string span_value(const std::string& page, const std::string& id) {
  std::smatch m;
  const std::regex re("id=\"" + id + "\">([0-9]+)<");
  return std::regex_search(page, m, re) ? m[1].str() : "";
}

// A 24c02's traffic with three reads the master ends with a NACK (a random read, a read of 0x21,
// and the byte read back differently from 0x20, which is a conflict), a byte written that the
// device refuses, and a transfer to another device. At 1 MHz every SCL high period (one sample)
// breaks Standard-mode's t_HIGH.
std::string troubled_capture(std::uint64_t* conflict_sample) {
  CaptureBuilder b;
  b.idle();
  b.random_read(0xa0, 0x00, {0x10, 0x11, 0x12, 0x13});
  b.start().byte(0xa0).ack().byte(0x20).ack().byte(0x5a).ack().stop();
  b.start().byte(0xa1).ack().byte(0x77).nack().stop();
  b.start().byte(0xa0).ack().byte(0x20).ack().start().byte(0xa1).ack().byte(0x5b);
  *conflict_sample = b.size() - 2;
  b.nack().stop();
  b.start().byte(0xa0).ack().byte(0x30).ack().byte(0x99).nack().stop();
  b.start().byte(0xd0).ack().byte(0x00).ack().stop();
  b.idle(4);
  return b.file_bytes();
}

TEST(ReportCommand, SectionsFiguresAndNumbersAgreeWithTheOtherSubcommands) {
  TempDir dir;
  std::uint64_t conflict = 0;
  write_file(dir / "bus.bin", troubled_capture(&conflict));
  const auto r = tool({"report", "bus.bin", "-o", "page.html", "--samplerate", "1M", "--mode",
                       "standard", "--chip", "24c02"},
                      dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string page = read_file(dir / "page.html");

  // The sections, in order.
  std::size_t last = 0;
  for (const char* id : {"summary", "timeline", "waveforms", "timing", "eeprom"}) {
    const std::size_t at = page.find("<section id=\"" + std::string(id) + "\"");
    ASSERT_NE(at, std::string::npos) << id;
    EXPECT_GT(at, last) << id;
    last = at;
  }
  // Self-contained: no script, no fetched resource; the only URL is SVG's namespace.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("url("), std::string::npos);
  EXPECT_EQ(page.find("@import"), std::string::npos);
  EXPECT_EQ(count_of(page, "http"), count_of(page, "xmlns=\"http://www.w3.org/2000/svg\""));

  // The summary's numbers are those of `transfers`.
  const auto listed = tool({"transfers", "bus.bin"}, dir);
  ASSERT_EQ(listed.status, 0);
  std::smatch m;
  const std::string tail = listed.out.substr(listed.out.rfind('\n', listed.out.size() - 2) + 1);
  ASSERT_TRUE(std::regex_search(
      tail, m,
      std::regex("^([0-9]+) transfers; 0x50: ([0-9]+) reads, ([0-9]+) writes; 0x68: "
                 "([0-9]+) reads?, ([0-9]+) writes?; ([0-9]+) address NACKs")))
      << tail;
  EXPECT_EQ(span_value(page, "transfers"), m[1].str());
  EXPECT_EQ(span_value(page, "address-nacks"), m[6].str());
  EXPECT_NE(page.find("<tr id=\"device-0x50\"><td>0x50</td><td class=\"reads\">" + m[2].str() +
                      "</td><td class=\"writes\">" + m[3].str() + "<"),
            std::string::npos);
  EXPECT_NE(page.find("<tr id=\"device-0x68\"><td>0x68</td><td class=\"reads\">" + m[4].str() +
                      "</td><td class=\"writes\">" + m[5].str() + "<"),
            std::string::npos);
  EXPECT_EQ(span_value(page, "data-nacks"), "1");
  EXPECT_EQ(span_value(page, "reads-ended"), "3");
  EXPECT_NE(tail.find("; 1 data NACK; 3 reads ended by the master's NACK\n"), std::string::npos)
      << tail;

  // A figure for the device's NACK (none for the reads the master ended), for the conflict at its
  // byte, and for each violation `timing` lists
  // first; every link leads to a figure.
  EXPECT_EQ(count_of(page, "<figcaption>NACK at "), 1u);
  EXPECT_NE(page.find("<figure id=\"wave-" + std::to_string(conflict) + "\">"), std::string::npos);
  EXPECT_EQ(count_of(page, "<figcaption>EEPROM conflict at "), 1u);
  const auto timed = tool(
      {"timing", "bus.bin", "--samplerate", "1M", "--mode", "standard", "--format", "json"}, dir);
  ASSERT_EQ(timed.status, 0) << timed.err;
  const auto json = nlohmann::json::parse(timed.out);
  ASSERT_GT(json["violations"].size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) {
    const std::string id = "wave-" + std::to_string(json["violations"][i]["sample"].get<long>());
    EXPECT_NE(page.find("<figure id=\"" + id + "\">"), std::string::npos) << id;
  }
  const std::regex link("href=\"#(wave-[0-9]+)\"");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator();
       ++it) {
    EXPECT_NE(page.find("<figure id=\"" + (*it)[1].str() + "\">"), std::string::npos)
        << (*it)[1].str();
  }
  // A histogram of each parameter measured, titled with the count `timing` gives, its limit drawn.
  for (const auto& p : json["parameters"]) {
    const std::string title = "<title>" + p["name"].get<std::string>() + ": " +
                              std::to_string(p["count"].get<long>()) + " values, ";
    EXPECT_EQ(count_of(page, title), p["count"].get<long>() == 0 ? 0u : 1u) << title;
  }
  EXPECT_EQ(count_of(page, "<path class=\"hist\" d=\"M"), count_of(page, " values, 0 to "));
  EXPECT_GT(count_of(page, " values, 0 to "), 5u);
  // Every text of every drawing inside it, no two tick labels of an axis alike.
  const auto drawings = svg_drawings(page);
  EXPECT_GT(drawings.size(), 20u);
  for (const SvgDrawing& d : drawings) {
    std::set<std::string> ticks;
    for (const SvgText& t : d.texts) {
      EXPECT_GE(t.left, 0) << t.text;
      EXPECT_LE(t.right, d.width) << t.text;
      if (t.css == "tick") {
        EXPECT_TRUE(ticks.insert(t.text).second) << t.text;
      }
    }
  }
  // The memory map marks the conflicting byte.
  EXPECT_NE(page.find("<span class=\"c\">5B</span>"), std::string::npos);
  EXPECT_NE(page.find("24c02 at 0x50: "), std::string::npos);
}

TEST(ReportCommand, WithoutARateTheTimingAsksForOneAndTextIsEscaped) {
  TempDir dir;
  CaptureBuilder b;
  b.idle().start().byte(0xa0).nack().stop().idle();
  const std::string name = "a&b'c.bin";
  write_file(dir / name, b.file_bytes());
  const auto r = tool({"report", name, "-o", "page.html"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_file(dir / "page.html");
  EXPECT_NE(page.find("id=\"timing-needs-rate\""), std::string::npos);
  EXPECT_EQ(page.find("<section id=\"eeprom\""), std::string::npos);
  EXPECT_NE(page.find("a&amp;b&#39;c.bin"), std::string::npos);
  EXPECT_EQ(page.find(name), std::string::npos);
  EXPECT_EQ(span_value(page, "address-nacks"), "1");
  EXPECT_NE(page.find("<figcaption>NACK at #"), std::string::npos);
}

// Thousands of NACKed transfers: the figures stay limited in number and the timeline binned.
TEST(ReportCommand, ALongCaptureKeepsThePageSmall) {
  TempDir dir;
  CaptureBuilder b;
  b.idle();
  for (int i = 0; i < 20000; ++i) {
    b.start().byte(static_cast<std::uint8_t>(0x20 + 2 * (i % 50))).nack().stop();
  }
  write_file(dir / "long.bin", b.file_bytes());
  const auto r = tool({"report", "long.bin", "-o", "page.html", "--samplerate", "1M"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_file(dir / "page.html");
  EXPECT_EQ(span_value(page, "transfers"), "20000");
  EXPECT_LE(count_of(page, "<figure id=\"wave-"), 1u + 20 + 20);
  EXPECT_LT(page.size(), std::size_t{1} << 20);
}

// A busy bus: the timeline counts the transfers of each column, writes and reads apart, instead of
// marks that would overlap; the devices' NACKs still marked. A quiet one keeps its marks.
TEST(ReportCommand, ABusyTimelineShowsHowManyTransfersEachColumnHolds) {
  TempDir dir;
  CaptureBuilder b;
  b.idle();
  for (int i = 0; i < 3000; ++i) {
    b.start().byte(0xa0).ack().byte(static_cast<std::uint8_t>(i)).ack().stop();
    if (i % 3 == 0) b.start().byte(0xd1).ack().byte(0x42).nack().stop();
    if (i == 1500) b.start().byte(0xa0).ack().byte(0x01).nack().stop();  // refused by the device
  }
  write_file(dir / "busy.bin", b.file_bytes());
  const auto r = tool({"report", "busy.bin", "-o", "page.html", "--samplerate", "1M"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_file(dir / "page.html");
  const std::string timeline =
      page.substr(page.find("<section id=\"timeline\""),
                  page.find("<section id=\"waveforms\"") - page.find("<section id=\"timeline\""));
  const auto sum = [&](const std::string& css) {
    std::uint64_t n = 0;
    // Found by hand: std::regex recurses per character and overflows the smaller stack that
    // Windows gives a thread on a page this long.
    const std::string head = "class=\"" + css + "\"";
    const std::string title = "><title>";
    for (std::size_t at = timeline.find(head); at != std::string::npos;
         at = timeline.find(head, at + 1)) {
      const std::size_t close = timeline.find('>', at);
      if (close == std::string::npos || timeline.compare(close, title.size(), title) != 0) continue;
      const std::size_t digits = close + title.size();
      const std::size_t end = timeline.find_first_not_of("0123456789", digits);
      if (end == digits || end == std::string::npos || timeline[end] != ' ') continue;
      n += std::stoull(timeline.substr(digits, end - digits));
    }
    return n;
  };
  EXPECT_EQ(sum("cw"), 3001u);
  EXPECT_EQ(sum("cr"), 1000u);
  EXPECT_GT(count_of(timeline, "class=\"cnt\""), 40u);
  EXPECT_EQ(count_of(timeline, "class=\"rd\""), 0u);
  // One red mark, in the row of 0x50: the read of 0x68, ended by the master, is no NACK of a
  // device.
  EXPECT_EQ(count_of(timeline, "<path class=\"bad\" d=\"M"), 1u);
  EXPECT_EQ(count_of(timeline, "l4 7h-8z"), 1u);
  for (const SvgDrawing& d : svg_drawings(timeline)) {
    for (const SvgText& t : d.texts) {
      EXPECT_GE(t.left, 0) << t.text;
      EXPECT_LE(t.right, d.width) << t.text;
    }
  }

  CaptureBuilder quiet;
  quiet.idle(2000);
  for (int i = 0; i < 5; ++i) quiet.start().byte(0xa0).ack().byte(0x00).ack().stop().idle(2000);
  write_file(dir / "quiet.bin", quiet.file_bytes());
  ASSERT_EQ(tool({"report", "quiet.bin", "-o", "quiet.html"}, dir).status, 0);
  const std::string marks = read_file(dir / "quiet.html");
  EXPECT_EQ(count_of(marks, "class=\"cnt\""), 0u);
  EXPECT_NE(marks.find("<path class=\"wr\" d=\"M"), std::string::npos);
}

// Lines that glitch all the time: every kind of figure, each as full as it gets, and still a small
// page.
TEST(ReportCommand, ANoisyCaptureStaysWithinTheBound) {
  TempDir dir;
  std::mt19937 random(7);
  std::string bytes(std::size_t{2} << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    bytes[i] = static_cast<char>(random() & 3);
  }
  write_file(dir / "noise.bin", bytes);
  const auto r = tool(
      {"report", "noise.bin", "-o", "page.html", "--samplerate", "1M", "--chip", "24cm02"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_file(dir / "page.html");
  EXPECT_LE(count_of(page, "<figure id=\"wave-"), 1u + 20 + 20 + 20);
  const auto nacks =
      std::stoul(span_value(page, "address-nacks")) + std::stoul(span_value(page, "data-nacks"));
  EXPECT_EQ(count_of(page, "<figcaption>NACK at "), std::min<std::size_t>(nacks, 20));
  EXPECT_EQ(count_of(page, "<figcaption>Timing violation at "), 20u);
  EXPECT_LT(page.size(), std::size_t{5} << 20);
}

// Above 2 KiB the map has 32 bytes a row and only the rows the capture touched.
TEST(ReportCommand, ALargeChipsMapFoldedToTheRowsTouched) {
  TempDir dir;
  CaptureBuilder b;
  b.idle();
  for (const unsigned high : {0x00u, 0x40u}) {
    b.start().byte(0xa0).ack().byte(static_cast<std::uint8_t>(high)).ack().byte(0x00).ack();
    b.start().byte(0xa1).ack().byte(0x12).ack().byte(0x34).nack().stop();
  }
  write_file(dir / "bus.bin", b.file_bytes());
  const auto r = tool({"report", "bus.bin", "-o", "page.html", "--chip", "24c256"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_file(dir / "page.html");
  const std::string map = page.substr(page.find("<pre class=\"map\">"));
  EXPECT_NE(map.find("0x00000  <span class=\"r\">12 34</span> <span class=\"u\">FF"),
            std::string::npos);
  EXPECT_NE(map.find("0x04000  <span class=\"r\">12 34</span>"), std::string::npos);
  EXPECT_NE(map.find("... 16352 bytes not seen ..."), std::string::npos);
  EXPECT_EQ(count_of(map.substr(0, map.find("</pre>")), "\n0x"), 1u);  // the second row
}

// Beside each row of hex, its bytes as text: printable ones as themselves (escaped), others dots.
TEST(ReportCommand, TheMemoryMapHasAnAsciiColumn) {
  TempDir dir;
  CaptureBuilder b;
  b.idle().start().byte(0xa0).ack().byte(0x00).ack();
  for (const char c : std::string("Hi<&")) b.byte(static_cast<std::uint8_t>(c)).ack();
  b.byte(0x00).ack().stop().idle();
  write_file(dir / "bus.bin", b.file_bytes());
  const auto r = tool({"report", "bus.bin", "-o", "page.html", "--chip", "24c02"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_file(dir / "page.html");
  EXPECT_NE(
      page.find("  |<span class=\"w\">Hi&lt;&amp;.</span><span class=\"u\">...........</span>|\n"),
      std::string::npos)
      << page.substr(page.find("<pre class=\"map\">"), 400);
  EXPECT_EQ(count_of(page, "|\n"), 16u);  // every row of the 256 bytes
}

TEST(ReportCommand, ErrorsLeaveNoPage) {
  TempDir dir;
  CaptureBuilder b;
  b.idle().start().byte(0xa0).ack().stop();
  write_file(dir / "bus.bin", b.file_bytes());
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const std::vector<Case> cases = {
      {{"report", "bus.bin"}, 2},
      {{"report", "bus.bin", "-o", "page.html", "--chip", "24c99"}, 2},
      {{"report", "bus.bin", "-o", "page.html", "--samplerate", "12.5"}, 2},
      {{"report", "bus.bin", "-o", "bus.bin"}, 2},
      {{"report", "bus.bin", "-o", "."}, 2},
      {{"report", "missing.bin", "-o", "page.html"}, 1},
      {{"report", "bus.bin", "-o", "no/such/folder/page.html"}, 1},
  };
  for (const Case& c : cases) {
    const auto r = tool(c.args, dir);
    EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
    EXPECT_NE(r.err, "") << c.args.back();
    EXPECT_FALSE(std::filesystem::exists(dir / "page.html")) << c.args.back();
  }
}

// The page without the lines that name the input (its name, its format, how its lines were found).
std::string page_but_name(const std::string& page) {
  std::string kept;
  std::size_t at = 0;
  while (at < page.size()) {
    std::size_t end = page.find('\n', at);
    end = end == std::string::npos ? page.size() : end + 1;
    const std::string line = page.substr(at, end - at);
    at = end;
    if (line.find("<title>") != std::string::npos || line.find("<h1>") != std::string::npos ||
        line.find("lines-picked") != std::string::npos) {
      continue;
    }
    kept += std::regex_replace(line,
                               std::regex("<tr><th class=\"l\">(Capture|Format)</th><td "
                                          "class=\"l\">[^<]*</td></tr>"),
                               "");
  }
  return kept;
}

// Saleae Logic 2's CSV of a capture of ours: a row at the start and at each change.
std::string saleae_csv_of(const std::string& capture, double rate) {
  std::string text = "Time [s],SCL,SDA\n";
  unsigned last = 4;
  for (std::size_t i = 0; 2 * i + 1 < capture.size(); ++i) {
    const unsigned lines = static_cast<unsigned char>(capture[2 * i]) & 3u;
    if (lines == last) continue;
    last = lines;
    char row[64];
    std::snprintf(row, sizeof row, "%.9f,%u,%u\n", static_cast<double>(i) / rate, lines & 1u,
                  lines >> 1);
    text += row;
  }
  return text;
}

// Every format read directly, from a pipe, and converted first give the same page.
TEST(ReportCommand, EveryFormatDirectlyFromAPipeAndConvertedGivesOnePage) {
  TempDir dir;
  const std::filesystem::path zip = std::filesystem::path(I2C_SOURCE_DIR) / "tests/capture/zip";
  for (const char* f : {"sigrok-i2c.sr", "sigrok-demo-random.sr"}) {
    std::filesystem::copy_file(zip / f, dir / f);
  }
  std::uint64_t conflict = 0;
  const std::string bus = troubled_capture(&conflict);
  write_file(dir / "bus.bin", bus);
  write_file(dir / "bus.csv", saleae_csv_of(bus, 1e6));
  ASSERT_EQ(tool({"export", "bus.bin", "-o", "bus.vcd", "--samplerate", "1M"}, dir).status, 0);

  struct Input {
    const char* file;
    const char* format;  // for the pipe
    std::vector<std::string> options;
  };
  const std::vector<Input> inputs = {
      {"sigrok-i2c.sr", "sr", {}},
      // From a pipe a session's lines are not picked: they are named.
      {"sigrok-demo-random.sr", "sr", {"--scl", "4", "--sda", "0"}},
      {"bus.vcd", "vcd", {"--chip", "24c02"}},
      {"bus.csv", "saleae-csv", {"--samplerate", "1M", "--chip", "24c02"}},
  };
  const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  for (const Input& in : inputs) {
    SCOPED_TRACE(in.file);
    ASSERT_EQ(tool(with({"report", in.file, "-o", "direct.html"}, in.options), dir).status, 0);
    const std::string direct = read_file(dir / "direct.html");
    std::smatch rate;
    ASSERT_TRUE(
        std::regex_search(direct, rate, std::regex("Sample rate</th><td class=\"l\">([0-9]+)")));
    EXPECT_NE(direct.find("<section id=\"timing\"><h2>Timing</h2><p>"), std::string::npos);

    std::vector<std::string> convert = {"convert", in.file, "-o", "converted.bin"};
    std::vector<std::string> report = {"report",         "converted.bin", "-o",
                                       "converted.html", "--samplerate",  rate[1].str()};
    for (std::size_t i = 0; i < in.options.size(); i += 2) {
      const bool for_input = in.options[i] != "--chip";
      (for_input ? convert : report).push_back(in.options[i]);
      (for_input ? convert : report).push_back(in.options[i + 1]);
    }
    ASSERT_EQ(tool(convert, dir).status, 0);
    ASSERT_EQ(tool(report, dir).status, 0);
    EXPECT_EQ(page_but_name(direct), page_but_name(read_file(dir / "converted.html")));

#if !defined(_WIN32)  // a pipe made by the POSIX shell
    std::string piped_command = "cat '" + std::string(in.file) + "' | '" + I2C_CAPTURE_PROGRAM +
                                "' report - -o piped.html -I " + in.format;
    for (const std::string& o : in.options) piped_command += " " + o;
    const auto piped = run_tool("/bin/sh", {"-c", piped_command}, dir.path());
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(page_but_name(direct), page_but_name(read_file(dir / "piped.html")));
#endif
  }
}

// Lines picked and a warning about them are in the summary, as on standard error.
TEST(ReportCommand, LinesPickedAndTheirWarningsAreInTheSummary) {
  TempDir dir;
  const std::filesystem::path session =
      std::filesystem::path(I2C_SOURCE_DIR) / "tests/capture/zip/sigrok-demo-random.sr";
  const auto r = tool({"report", session.string(), "-o", "page.html"}, dir);
  ASSERT_EQ(r.status, 0);
  const std::string page = read_file(dir / "page.html");
  EXPECT_NE(page.find("<p id=\"lines-picked\">No channel is named SCL or SDA: SCL from channel 4"),
            std::string::npos);
  EXPECT_NE(page.find("<p class=\"warn\">Warning: the capture looks undersampled"),
            std::string::npos);
  EXPECT_NE(page.find("<td class=\"l\">sr</td>"), std::string::npos);
  EXPECT_NE(r.err.find("warning: the capture looks undersampled"), std::string::npos);
}

}  // namespace
}  // namespace i2c::testing
