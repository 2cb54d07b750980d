// The report's parts below the command line: the timing diagram read from the levels, text
// escaping, and the worker that runs the timing check beside the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/bus/piece_worker.h"
#include "analysis/report/report_waves.h"
#include "analysis/report/svg_axis.h"
#include "support/capture_builder.h"
#include "support/svg_texts.h"

namespace i2c::analysis {
namespace {

WaveWindow window_of(const testing::CaptureBuilder& b, std::size_t from = 0) {
  WaveWindow w;
  w.from = from;
  for (std::size_t i = from; i < b.size(); ++i) {
    w.levels.push_back(static_cast<std::uint8_t>(b.words()[i] & 3));
  }
  return w;
}

TEST(WaveFigure, ConditionsBytesAndAcknowledgeBitsFromTheLevels) {
  testing::CaptureBuilder b;
  b.idle().start().byte(0xa0).ack().byte(0x3c).ack().start().byte(0xa1).ack().byte(0x5b).nack();
  b.stop().idle();
  const std::string svg = wave_svg(window_of(b), 10, 0, "t<1>", std::nullopt);
  EXPECT_NE(svg.find(">S</text>"), std::string::npos);
  EXPECT_NE(svg.find(">Sr</text>"), std::string::npos);
  EXPECT_NE(svg.find(">P</text>"), std::string::npos);
  for (const char* byte : {">0xA0<", ">0x3C<", ">0xA1<", ">0x5B<"}) {
    EXPECT_NE(svg.find(byte), std::string::npos) << byte;
  }
  EXPECT_NE(svg.find("class=\"nack\""), std::string::npos);
  EXPECT_NE(svg.find("<title>t&lt;1&gt;</title>"), std::string::npos);
}

// A window that begins inside a transfer counts its bits from a bit the decoder placed.
TEST(WaveFigure, BitsCountedFromAnAlignedBitWithoutAStart) {
  testing::CaptureBuilder b;
  b.idle().start().byte(0xa0).ack().byte(0x11);
  const std::size_t inside = b.size();  // after the first data byte, before its acknowledge bit
  b.ack().byte(0x22).ack().byte(0x33);
  const std::size_t eighth = b.size() - 2;  // the eighth bit of 0x33, SCL high
  b.nack().stop();
  const WaveWindow w = window_of(b, inside);
  EXPECT_EQ(wave_svg(w, eighth, 0, "", std::nullopt).find(">0x22<"), std::string::npos);
  const std::string svg = wave_svg(w, eighth, 0, "", std::nullopt, WaveAlign{eighth, 8});
  EXPECT_NE(svg.find(">0x22<"), std::string::npos);
  EXPECT_NE(svg.find(">0x33<"), std::string::npos);
}

// Every text inside the drawing; the tick labels unlike each other and apart.
void expect_texts_inside_and_ticks_apart(const std::string& svg) {
  const auto drawings = testing::svg_drawings(svg);
  ASSERT_EQ(drawings.size(), 1u);
  const testing::SvgDrawing& d = drawings[0];
  std::vector<testing::SvgText> ticks;
  std::set<std::string> labels;
  for (const testing::SvgText& t : d.texts) {
    EXPECT_GE(t.left, 0) << t.text;
    EXPECT_LE(t.right, d.width) << t.text;
    EXPECT_GT(t.y, 0) << t.text;
    EXPECT_LE(t.y, d.height) << t.text;
    if (t.css == "tick") {
      ticks.push_back(t);
      EXPECT_TRUE(labels.insert(t.text).second) << "twice: " << t.text;
    }
  }
  EXPECT_GE(ticks.size(), 3u);
  std::sort(ticks.begin(), ticks.end(),
            [](const auto& a, const auto& b) { return a.left < b.left; });
  for (std::size_t k = 1; k < ticks.size(); ++k) {
    EXPECT_LT(ticks[k - 1].right, ticks[k].left) << ticks[k - 1].text << " " << ticks[k].text;
  }
}

TEST(WaveFigure, AxisFromTheEventWithLabelsApartAndEveryTextInside) {
  testing::CaptureBuilder b;
  b.idle().start().byte(0xa0).ack().byte(0x3c).ack().start().byte(0xa1).ack().byte(0x5b).nack();
  b.stop().idle();
  const WaveWindow near = window_of(b);
  // The same levels deep into a long capture: absolute times there differ only in late digits.
  for (const std::uint64_t from : {std::uint64_t{0}, std::uint64_t{381'900'000}}) {
    WaveWindow w = near;
    w.from = from;
    for (const double rate : {0.0, 1e3, 1e6, 12.5e6, 1e9}) {
      for (const std::size_t at : {std::size_t{0}, w.levels.size() / 3, w.levels.size() - 1}) {
        SCOPED_TRACE(std::to_string(from) + " " + std::to_string(rate) + " " + std::to_string(at));
        const std::uint64_t event = from + at;
        const WaveSpan span{event > 40 ? event - 40 : 0, event,
                            "t_VD;DAT 10 samples (10 us), limit max 900 ns"};
        const std::string svg = wave_svg(w, event, rate, "a figure", span);
        expect_texts_inside_and_ticks_apart(svg);
        // The event is the axis's 0, its own place given below the axis.
        EXPECT_NE(svg.find("style=\"text-anchor:middle\">0</text>"), std::string::npos);
        EXPECT_NE(svg.find("from the event at "), std::string::npos);
        EXPECT_NE(svg.find("#" + std::to_string(event)), std::string::npos);
      }
    }
  }
  // Signed offsets, in the unit of the longest: "-20 us" before the event, "+40 us" after.
  const std::string svg = wave_svg(near, near.levels.size() / 3, 1e6, "", std::nullopt);
  EXPECT_NE(svg.find(">-"), std::string::npos);
  EXPECT_NE(svg.find(" us</text>"), std::string::npos);
  EXPECT_NE(svg.find(">+"), std::string::npos);
}

TEST(AxisLabel, KeptInsideItsDrawingByAStyleOfItsOwn) {
  // A class's rule (.tick{text-anchor:middle}) wins over an attribute: the anchor is a style.
  EXPECT_EQ(centred_label(958, 10, "tick", "600 ms", 960),
            "<text class=\"tick\" x=\"958.0\" y=\"10.0\" style=\"text-anchor:end\">600 ms</text>");
  EXPECT_EQ(centred_label(1, 10, "tick", "0", 960),
            "<text class=\"tick\" x=\"2.0\" y=\"10.0\" style=\"text-anchor:start\">0</text>");
  const auto drawings = testing::svg_drawings(
      "<svg viewBox=\"0 0 960 20\">" + centred_label(958, 10, "tick", "600 ms", 960) + "</svg>");
  ASSERT_EQ(drawings.size(), 1u);
  EXPECT_LE(drawings[0].texts[0].right, 960);
}

TEST(HtmlEscape, EveryMarkupCharacter) {
  EXPECT_EQ(html_escape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  EXPECT_EQ(html_escape("plain 0x50"), "plain 0x50");
}

TEST(PieceWorker, PiecesInOrderAndTheConsumersErrorPassedOn) {
  std::vector<unsigned> seen;
  {
    PieceWorker worker([&](const unsigned char* words, std::size_t count) {
      ASSERT_EQ(count, 1u);
      seen.push_back(words[0]);
    });
    for (unsigned char i = 0; i < 50; ++i) {
      const unsigned char word[2] = {i, 0};
      worker.give(word, 1);
    }
    worker.finish();
  }
  ASSERT_EQ(seen.size(), 50u);
  for (unsigned i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);

  PieceWorker failing([](const unsigned char*, std::size_t) { throw std::runtime_error("full"); });
  const unsigned char word[2] = {0, 0};
  EXPECT_THROW(
      {
        for (int i = 0; i < 10; ++i) failing.give(word, 1);
        failing.finish();
      },
      std::runtime_error);
}

}  // namespace
}  // namespace i2c::analysis
