// The report's parts below the command line: the timing diagram drawn from the levels and the
// decoder's events, text escaping, and the worker that runs the timing check beside the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/bus/piece_worker.h"
#include "analysis/report/report_facts.h"
#include "analysis/report/report_waves.h"
#include "analysis/report/svg_axis.h"
#include "decode/bus_decoder.h"
#include "support/capture_builder.h"
#include "support/recording_sink.h"
#include "support/svg_texts.h"
#include "support/worked_example.h"

namespace i2c::analysis {
namespace {

// The levels of `words` from `from` on, with the decoder's events there, decoded from the start.
WaveWindow window_of(const std::vector<std::uint16_t>& words, std::size_t from = 0,
                     SameSample rule = SameSample::Condition) {
  const std::string bytes = testing::to_file_bytes(words);
  return wave_window(reinterpret_cast<const unsigned char*>(bytes.data()), words.size(), from,
                     words.size(), BusDecoder::Place{}, rule);
}

WaveWindow window_of(const testing::CaptureBuilder& b) {
  return window_of(b.words());
}

// The conditions, acknowledge bits and bytes a figure writes, in order.
std::vector<std::string> drawn_events(const std::string& svg) {
  std::vector<std::string> drawn;
  const std::vector<testing::SvgDrawing> drawings = testing::svg_drawings(svg);
  for (const testing::SvgText& t : drawings.at(0).texts) {
    if (t.css == "cond" || t.css == "ack" || t.css == "byte") drawn.push_back(t.text);
  }
  return drawn;
}

TEST(WaveFigure, ConditionsBytesAndAcknowledgeBitsFromTheDecodersEvents) {
  testing::CaptureBuilder b;
  b.idle().start().byte(0xa0).ack().byte(0x3c).ack().start().byte(0xa1).ack().byte(0x5b).nack();
  b.stop().idle();
  const std::string svg = wave_svg(window_of(b), 10, 0, "t<1>", std::nullopt);
  EXPECT_EQ(drawn_events(svg), (std::vector<std::string>{"S", "0xA0", "A", "0x3C", "A", "Sr",
                                                         "0xA1", "A", "0x5B", "N", "P"}));
  EXPECT_NE(svg.find("class=\"nack\""), std::string::npos);
  EXPECT_NE(svg.find("<title>t&lt;1&gt;</title>"), std::string::npos);
}

// Two samples a bit, SDA set in the very sample in which SCL rises: under either rule the figure
// marks what the decoder read, conditions where it read them and bits where it read bits.
TEST(WaveFigure, UndersampledCaptureDrawnAsTheDecoderReadsItUnderEitherRule) {
  const std::vector<std::uint16_t>& words = testing::kUndersampledWords;
  struct Case {
    SameSample rule;
    std::vector<std::string> drawn;
  };
  const Case cases[] = {
      {SameSample::Condition, {"S", "P", "S", "P", "S", "P"}},
      {SameSample::Data, {"S", "0xA0", "A", "P"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.rule));
    testing::RecordingSink sink;
    BusDecoder decoder(sink, c.rule);
    const std::string bytes = testing::to_file_bytes(words);
    decoder.decode(reinterpret_cast<const unsigned char*>(bytes.data()), words.size());
    std::vector<std::string> read;
    for (const testing::OfferedEvent& e : sink.events) {
      if (e.kind == EventKind::Start) read.push_back("S");
      if (e.kind == EventKind::Stop) read.push_back("P");
      if (e.kind == EventKind::Acknowledge) read.push_back(e.text == "ACK" ? "A" : "N");
      if (e.kind == EventKind::Address) read.push_back("0xA0");
    }
    EXPECT_EQ(read, c.drawn);
    EXPECT_EQ(drawn_events(wave_svg(window_of(words, 0, c.rule), 2, 0, "", std::nullopt)), c.drawn);
  }
}

// A window that begins inside a transfer is decoded from where the pass stood before it: its
// bytes are counted, and a START there is a repeated one.
TEST(WaveFigure, AWindowInsideATransferIsReadFromWhereTheDecoderStood) {
  testing::CaptureBuilder b;
  b.idle().start().byte(0xa0).ack().byte(0x11);
  const std::size_t inside = b.size();  // after the first data byte, before its acknowledge bit
  b.ack().byte(0x22).ack().start().byte(0xa1).ack().byte(0x33).nack().stop();
  const std::string bytes = b.file_bytes();
  const auto* words = reinterpret_cast<const unsigned char*>(bytes.data());
  for (const std::size_t resumed : {std::size_t{0}, std::size_t{5}, inside}) {
    SCOPED_TRACE(resumed);
    testing::RecordingSink ignored;
    BusDecoder pass(ignored);
    pass.decode(words, resumed);
    const WaveWindow w = wave_window(words + 2 * resumed, b.size() - resumed, inside, b.size(),
                                     pass.place(), SameSample::Condition);
    EXPECT_TRUE(w.in_transfer);
    EXPECT_EQ(drawn_events(wave_svg(w, inside, 0, "", std::nullopt)),
              (std::vector<std::string>{"A", "0x22", "A", "Sr", "0xA1", "A", "0x33", "N", "P"}));
  }
}

// The pass keeps where the decoder stood as it went: a window deep in a long transfer, decoded
// from there, is what decoding the whole capture from its start gives there.
TEST(ReportGatherer, AWindowDecodedFromWhereThePassStoodIsAsFromTheStart) {
  testing::CaptureBuilder b;
  b.idle().start().byte(0xa0).ack();
  for (unsigned i = 0; b.size() < 800'000; ++i) b.byte(static_cast<std::uint8_t>(i)).ack();
  b.nack().stop().idle();
  const std::string bytes = b.file_bytes();
  const auto* words = reinterpret_cast<const unsigned char*>(bytes.data());
  ReportGatherer pass(ReportSetup{}, b.size());
  for (std::size_t at = 0; at < b.size(); at += 999) {
    pass.feed(words + 2 * at, std::min<std::size_t>(999, b.size() - at));
  }
  pass.finish(b.size());
  for (const std::uint64_t from : {100u, 262'140u, 262'150u, 600'001u, 790'000u}) {
    SCOPED_TRACE(from);
    const BusDecoder::Place& resume = pass.resume_before(from);
    ASSERT_LE(resume.samples_walked, from);
    if (from > 300'000) {
      EXPECT_GT(resume.samples_walked, 262'144u);
    }
    const std::uint64_t to = std::min<std::uint64_t>(from + 3000, b.size());
    const WaveWindow resumed =
        wave_window(words + 2 * resume.samples_walked, b.size() - resume.samples_walked, from, to,
                    resume, pass.same_sample_rule());
    const WaveWindow whole =
        wave_window(words, b.size(), from, to, BusDecoder::Place{}, SameSample::Condition);
    EXPECT_EQ(resumed.levels, whole.levels);
    EXPECT_TRUE(resumed.in_transfer);
    ASSERT_EQ(resumed.marks.size(), whole.marks.size());
    EXPECT_GT(whole.marks.size(), 100u);
    for (std::size_t i = 0; i < whole.marks.size(); ++i) {
      EXPECT_EQ(resumed.marks[i].sample, whole.marks[i].sample);
      EXPECT_EQ(resumed.marks[i].text.id(), whole.marks[i].text.id());
    }
  }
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
