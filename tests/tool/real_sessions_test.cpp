// Real sessions recorded by others (tests/tool/captures): what each must give, as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "decode/bus_decoder.h"
#include "support/svg_texts.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {
namespace {

using Args = std::vector<std::string>;

std::filesystem::path sessions() {
  return std::filesystem::path(I2C_SOURCE_DIR) / "tests" / "tool" / "captures";
}

// Line ends as LF: on Windows the tool writes its text in text mode, CR LF.
std::string lf(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

ToolResult tool(const Args& args) {
  TempDir dir;
  ToolResult r = run_tool(I2C_CAPTURE_PROGRAM, args, dir.path());
  r.out = lf(r.out);
  r.err = lf(r.err);
  return r;
}

std::string session(const char* name) {
  return (sessions() / name).string();
}

std::string last_line(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const std::size_t begin = text.rfind('\n', end);
  return text.substr(begin == std::string::npos ? 0 : begin + 1, end - begin);
}

// Undersampled sessions: read with --same-sample data, the transfers a peer decoder finds; read by
// default, as the control file reads them, the warning says so from the same pass.
TEST(RealSessions, UndersampledSessionsReadWithSameSampleData) {
  struct Case {
    const char* file;
    std::string with_data;     // the summary line begins so
    std::string warning_tail;  // what the default's warning says the option gives
  };
  const Case cases[] = {
      {"rtc_ds1307_200khz.sr", "14 transfers; 0x68: 7 reads, 7 writes; 0 address NACKs",
       "with --same-sample data, which reads such a change as a data bit: 14 transfers, all to "
       "0x68 (7 writes, 7 reads), none without an address\n"},
      {"glasgow-firmware-flash.sr",
       "17015 transfers; 0x51: 266 reads, 16749 writes; 16006 address NACKs",
       "with --same-sample data, which reads such a change as a data bit: 17015 transfers, all to "
       "0x51 (16749 writes, 266 reads), none without an address\n"},
      {"pca9571_warning.sr", "2 transfers; 0x25: 1 read, 1 write; 0 address NACKs",
       "with --same-sample data, which reads such a change as a data bit: 2 transfers, all to "
       "0x25 (1 write, 1 read), none without an address\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ToolResult data = tool({"transfers", session(c.file), "--same-sample", "data"});
    ASSERT_EQ(data.status, 0) << data.err;
    EXPECT_EQ(last_line(data.out).substr(0, c.with_data.size()), c.with_data) << data.out;
    EXPECT_EQ(data.err.find("--same-sample"), std::string::npos) << data.err;

    const ToolResult plain = tool({"transfers", session(c.file)});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(last_line(plain.out).substr(0, c.with_data.size()), c.with_data);
    EXPECT_NE(plain.err.find(c.warning_tail), std::string::npos) << plain.err;
  }
}

// Unnamed channels and traffic only after seconds: the lines are picked with no options, as
// the lines asked for give them.
// The decoder's events as a figure marks them: S or Sr (a START inside an open transfer), P, A or
// N, and each address or data byte as 0xNN.
class FigureMarks final : public EventSink {
 public:
  void log_event(EventKind kind, EventText text, std::uint64_t) override {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(text.byte()));
    switch (kind) {
      case EventKind::Start:
        marks.push_back(open_ ? "Sr" : "S");
        open_ = true;
        break;
      case EventKind::Stop:
        marks.push_back("P");
        open_ = false;
        break;
      case EventKind::Acknowledge:
        marks.push_back(text.is_nack() ? "N" : "A");
        break;
      case EventKind::Address:
      case EventKind::Data:
        marks.push_back(byte);
        break;
    }
  }
  std::vector<std::string> marks;

 private:
  bool open_ = false;
};

bool is_run_of(const std::vector<std::string>& run, const std::vector<std::string>& all) {
  return std::search(all.begin(), all.end(), run.begin(), run.end()) != all.end();
}

// Under either rule, every waveform of a report marks what the decoder reads there: its
// conditions, acknowledge bits and bytes are a run of the decoder's events over the session.
TEST(RealSessions, ReportFiguresMarkWhatTheDecoderReads) {
  for (const char* name : {"rtc_ds1307_200khz.sr", "glasgow-firmware-flash.sr",
                           "pca9571_warning.sr", "rocktech_bm102_powerup.sr"}) {
    for (const SameSample rule : {SameSample::Condition, SameSample::Data}) {
      const char* rule_name = rule == SameSample::Data ? "data" : "condition";
      SCOPED_TRACE(std::string(name) + " " + rule_name);
      TempDir dir;
      ASSERT_EQ(run_tool(I2C_CAPTURE_PROGRAM, {"convert", session(name), "-o", "s.bin"}, dir.path())
                    .status,
                0);
      const std::string words = read_file(dir / "s.bin");
      FigureMarks read;
      BusDecoder decoder(read, rule);
      decoder.decode(reinterpret_cast<const unsigned char*>(words.data()), words.size() / 2);
      std::vector<std::string> conditions;
      for (const std::string& m : read.marks) {
        if (m == "S" || m == "Sr" || m == "P") conditions.push_back(m);
      }
      const ToolResult r = run_tool(
          I2C_CAPTURE_PROGRAM,
          {"report", session(name), "--same-sample", rule_name, "-o", "r.html"}, dir.path());
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string page = read_file(dir / "r.html");
      std::size_t figures = 0;
      for (std::size_t at = page.find("<figure id=\"wave-"); at != std::string::npos;
           at = page.find("<figure id=\"wave-", at + 1)) {
        const std::string figure = page.substr(at, page.find("</figure>", at) - at);
        std::vector<std::string> drawn;
        bool bits = false;
        const std::vector<SvgDrawing> drawings = svg_drawings(figure);
        for (const SvgText& t : drawings.at(0).texts) {
          if (t.css == "cond" || t.css == "ack" || t.css == "byte") drawn.push_back(t.text);
          bits = bits || t.css == "ack" || t.css == "bit";
        }
        // Too many edges to mark the bits: the conditions alone.
        EXPECT_TRUE(is_run_of(drawn, bits ? read.marks : conditions))
            << figure.substr(0, figure.find("</figcaption>"));
        ++figures;
      }
      EXPECT_GT(figures, 0u);
    }
  }
}

TEST(RealSessions, LinesPickedWhereTrafficBeginsLate) {
  struct Case {
    const char* file;
    Args lines;
    std::string said;
  };
  const Case cases[] = {
      {"gigabyte_6vle_vxl_i2c.sr",
       {"--scl", "0", "--sda", "3"},
       "SCL from channel 0 \"0\", SDA from channel 3 \"3\" (picked: 9 address bytes "
       "acknowledged)\n"},
      {"melexis_mlx90614_60s_26deg_34deg.sr",
       {"--scl", "5", "--sda", "7"},
       "SCL from channel 5 \"5\", SDA from channel 7 \"7\" (picked: at least 16 address bytes "
       "acknowledged)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ToolResult picked = tool({"transfers", session(c.file)});
    ASSERT_EQ(picked.status, 0) << picked.err;
    EXPECT_EQ(picked.err, "i2c-capture: no channel is named SCL or SDA: " + c.said);
    Args asked = {"transfers", session(c.file)};
    asked.insert(asked.end(), c.lines.begin(), c.lines.end());
    const ToolResult given = tool(asked);
    EXPECT_EQ(picked.out, given.out);
    EXPECT_EQ(given.err, "");
  }
}

// The 24LC64 at 0x51, probed first at 0x50 with a NACK: the default device is told where the
// data went.
TEST(RealSessions, EepromNamesTheAddressThatGotTheData) {
  const ToolResult r =
      tool({"eeprom", session("rocktech_bm102_powerup.sr"), "--chip", "24LC64", "-o", "image.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("note: no data byte went to 0x50 (1 transfer); 0x51 got 4140 data bytes in "
                       "3 transfers: try --device 0x51\n"),
            std::string::npos)
      << r.out;
  const ToolResult there = tool({"eeprom", session("rocktech_bm102_powerup.sr"), "--chip", "24LC64",
                                 "--device", "0x51", "-o", "image.bin"});
  ASSERT_EQ(there.status, 0) << there.err;
  EXPECT_NE(there.out.find("24LC64 at 0x51: 4137 of 8192 bytes known"), std::string::npos)
      << there.out;
  EXPECT_EQ(there.out.find("try --device"), std::string::npos) << there.out;
}

// smbus takes the option too: the DS1307's seven write-reads, read whole.
TEST(RealSessions, SmbusReadsWithSameSampleData) {
  const ToolResult data = tool({"smbus", session("rtc_ds1307_200khz.sr"), "--same-sample", "data"});
  ASSERT_EQ(data.status, 0) << data.err;
  EXPECT_EQ(last_line(data.out).substr(0, 31), "7 transactions: 7 write-read; P") << data.out;
  EXPECT_EQ(data.err.find("--same-sample"), std::string::npos) << data.err;
  const ToolResult plain = tool({"smbus", session("rtc_ds1307_200khz.sr")});
  EXPECT_NE(plain.err.find("with --same-sample data, which reads such a change as a data bit: 14 "
                           "transfers, all to 0x68"),
            std::string::npos)
      << plain.err;
}

// timing reads the conditions as transfers does, and its warning counts what the option reads.
TEST(RealSessions, TimingReadsTheSameSampleAsTransfers) {
  const ToolResult plain = tool({"timing", session("rtc_ds1307_200khz.sr")});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.err.find("23 STARTs or STOPs were read in a sample in which SCL rose"),
            std::string::npos)
      << plain.err;
  EXPECT_NE(plain.err.find("with --same-sample data, which reads such a change as a data bit: 14 "
                           "STARTs and 8 STOPs (against 30 and 15)\n"),
            std::string::npos)
      << plain.err;
  const ToolResult data =
      tool({"timing", session("rtc_ds1307_200khz.sr"), "--same-sample", "data"});
  ASSERT_EQ(data.status, 0) << data.err;
  EXPECT_EQ(data.err.find("--same-sample"), std::string::npos) << data.err;
  EXPECT_NE(data.out, plain.out);
}

TEST(RealSessions, SameSampleTakesItsTwoNamesOnly) {
  for (const char* name : {"data", "Data", "condition"}) {
    const ToolResult r = tool({"eeprom", session("rtc_ds1307_200khz.sr"), "--chip", "24c02", "-o",
                               "-", "--same-sample", name});
    EXPECT_EQ(r.status, 0) << name << r.err;
  }
  for (const char* name : {"x", "1", ""}) {
    const ToolResult r =
        tool({"transfers", session("rtc_ds1307_200khz.sr"), "--same-sample", name});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_NE(
        r.err.find("--same-sample: \"" + std::string(name) + "\" is neither condition nor data"),
        std::string::npos)
        << r.err;
  }
}

}  // namespace
}  // namespace i2c::testing
