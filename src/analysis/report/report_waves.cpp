#include "analysis/report/report_waves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/report/svg_axis.h"

namespace i2c::analysis {
namespace {

constexpr double kWidth = 960;
constexpr double kLeft = 48;  // room for the line names
// Room on the right for a condition's letters beside its mark.
constexpr double kPlot = kWidth - kLeft - 28;
// Edges drawn a line at most (more than the plot has pixels for): a glitching line's figure stays
// small.
constexpr std::size_t kMaxEdges = 800;
// Conditions and bits marked at most: more would not be legible at this width.
constexpr std::size_t kMaxLabels = 160;

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

std::string hex2(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", v & 0xffu);
  return text;
}

// Samples read back at a time, on the way from where the decoder is resumed to a window's end.
constexpr std::size_t kReadSamples = std::size_t{1} << 16;

// The bus decoder walked again from where the pass stood, keeping the levels of a window and the
// events there, and whether a transfer was open where the window begins.
class WindowDecoder final : public EventSink {
 public:
  WindowDecoder(std::uint64_t from, std::uint64_t to, const BusDecoder::Place& resume,
                SameSample rule)
      : decoder_(*this, rule),
        at_(resume.samples_walked),
        to_(to),
        open_(resume.vars.state != DecoderState::Idle) {
    decoder_.go_on_from(resume);
    w_.from = from;
  }

  std::uint64_t at() const { return at_; }  // the sample the next words begin with
  std::uint64_t left() const { return to_ > at_ ? to_ - at_ : 0; }
  bool done() const { return left() == 0; }

  // The words that follow those taken before, `count` at most left().
  void take(const unsigned char* words, std::size_t count) {
    if (count == 0) return;
    decoder_.decode(words, count);
    for (std::uint64_t i = std::max(at_, w_.from); i < at_ + count; ++i) {
      w_.levels.push_back(static_cast<std::uint8_t>(words[2 * (i - at_)] & 3u));
    }
    at_ += count;
  }

  WaveWindow finish() {
    if (!reached_) w_.in_transfer = open_;
    return std::move(w_);
  }

  void log_event(EventKind kind, EventText text, std::uint64_t sample) override {
    if (sample >= w_.from) {
      if (!reached_) w_.in_transfer = open_;
      reached_ = true;
      w_.marks.push_back(WaveMark{sample, kind, text});
    }
    if (kind == EventKind::Start) open_ = true;
    if (kind == EventKind::Stop) open_ = false;
  }

 private:
  BusDecoder decoder_;
  std::uint64_t at_;
  std::uint64_t to_;
  bool open_;             // a transfer, as the decoder's events so far tell
  bool reached_ = false;  // an event in the window was logged
  WaveWindow w_;
};

class Figure {
 public:
  explicit Figure(const WaveWindow& w) : w_(w) {}

  double x(std::uint64_t sample) const {
    const double n = w_.levels.size() < 2 ? 1.0 : static_cast<double>(w_.levels.size() - 1);
    const double at = sample < w_.from ? 0.0 : static_cast<double>(sample - w_.from);
    return kLeft + std::min(at, n) / n * kPlot;
  }

  // One line's trace as a path: `top` is its high level's y, `bit` its bit in the levels.
  std::string trace(unsigned bit, double top, const char* css) const {
    std::string d;
    if (w_.levels.empty()) return d;
    const double low = top + 24;
    auto level = [&](std::size_t i) { return static_cast<unsigned>(w_.levels[i]) >> bit & 1u; };
    auto y = [&](std::size_t i) { return level(i) != 0 ? top : low; };
    d = "M" + number(kLeft) + " " + number(y(0));
    std::size_t edges = 0;
    for (std::size_t i = 1; i < w_.levels.size() && edges < kMaxEdges; ++i) {
      if (level(i) == level(i - 1)) continue;
      ++edges;
      d += "H" + number(x(w_.from + i)) + "V" + number(y(i));
    }
    d += "H" + number(kLeft + kPlot);
    return "<path class=\"" + std::string(css) + "\" d=\"" + d + "\"/>";
  }

 private:
  const WaveWindow& w_;
};

}  // namespace

std::string html_escape(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        s += "&amp;";
        break;
      case '<':
        s += "&lt;";
        break;
      case '>':
        s += "&gt;";
        break;
      case '"':
        s += "&quot;";
        break;
      case '\'':
        s += "&#39;";
        break;
      default:
        s += c;
    }
  }
  return s;
}

std::string place_text(std::uint64_t sample, double rate) {
  if (rate <= 0 || sample == 0) return rate > 0 ? "0 s" : "#" + std::to_string(sample);
  // As many digits as the sample index has, so that places a sample apart read apart.
  const int digits = std::max(4, static_cast<int>(std::to_string(sample).size()));
  const double seconds = static_cast<double>(sample) / rate;
  struct Unit {
    double scale;
    const char* name;
  };
  static constexpr Unit kUnits[] = {{1, "s"}, {1e-3, "ms"}, {1e-6, "us"}, {1e-9, "ns"}};
  Unit unit{1e-12, "ps"};
  for (const Unit& u : kUnits) {
    if (seconds >= u.scale) {
      unit = u;
      break;
    }
  }
  char text[48];
  std::snprintf(text, sizeof text, "%.*g %s", digits, seconds / unit.scale, unit.name);
  return text;
}

WaveWindow read_wave_window(const io::InputFile& capture, std::uint64_t from, std::uint64_t to,
                            const BusDecoder::Place& resume, SameSample rule) {
  WindowDecoder d(from, to, resume, rule);
  if (!capture.positioned()) return d.finish();
  std::vector<unsigned char> bytes(2 * kReadSamples);
  while (!d.done()) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadSamples, d.left()));
    const std::size_t got = capture.read_some_at(2 * d.at(), bytes.data(), 2 * want).bytes / 2;
    d.take(bytes.data(), got);
    if (got < want) break;  // the capture ends here, or cannot be read on
  }
  return d.finish();
}

WaveWindow wave_window(const unsigned char* words, std::size_t count, std::uint64_t from,
                       std::uint64_t to, const BusDecoder::Place& resume, SameSample rule) {
  WindowDecoder d(from, to, resume, rule);
  d.take(words, static_cast<std::size_t>(std::min<std::uint64_t>(count, d.left())));
  return d.finish();
}

std::string wave_svg(const WaveWindow& w, std::uint64_t event, double rate,
                     const std::string& title, const std::optional<WaveSpan>& span) {
  const Figure f(w);
  constexpr double kScl = 34;  // high level's y of SCL
  constexpr double kSda = 84;  // and of SDA
  constexpr double kBits = 126;
  constexpr double kBytes = 144;
  constexpr double kAxis = 164;
  constexpr double kHeight = 210;
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"wave\" viewBox=\"0 0 " +
                  number(kWidth) + " " + number(kHeight) + "\" role=\"img\">";
  s += "<title>" + html_escape(title) + "</title>";
  s += "<text x=\"4\" y=\"" + number(kScl + 16) + "\" class=\"name\">SCL</text>";
  s += "<text x=\"4\" y=\"" + number(kSda + 16) + "\" class=\"name\">SDA</text>";
  if (span && span->to >= span->from) {
    const double a = f.x(span->from);
    const double b = f.x(span->to);
    s += "<rect class=\"span\" x=\"" + number(a) + "\" y=\"14\" width=\"" +
         number(std::max(b - a, 1.0)) + "\" height=\"" + number(kSda + 30 - 14) + "\"/>";
    s += "<path class=\"measure\" d=\"M" + number(a) + " 18H" + number(b) + "\"/>";
    // After the span if it fits there, else before it, else against the right edge.
    const double wide = text_width(span->label);
    const bool after = b + 4 + wide <= kWidth - 2;
    const bool before = a - 4 - wide >= 2;
    const double tx = after ? b + 4 : before ? a - 4 : kWidth - 2;
    s += "<text class=\"measure\" x=\"" + number(tx) + "\" y=\"12\"" +
         (after ? "" : " style=\"text-anchor:end\"") + ">" + html_escape(span->label) + "</text>";
  }
  s += f.trace(0, kScl, "scl");
  s += f.trace(1, kSda, "sda");
  const double ex = f.x(event);
  s += "<path class=\"event\" d=\"M" + number(ex) + " 8V" + number(kAxis) + "\"/>";

  // Conditions, acknowledge bits and bytes where the decoder read them. Inside a transfer each
  // rising edge of SCL that shows no condition or acknowledge bit is a bit the decoder took,
  // SDA's level there; outside one it takes none.
  std::size_t rises = 0;
  for (std::size_t i = 1; i < w.levels.size(); ++i) {
    rises += (w.levels[i - 1] & 1u) == 0 && (w.levels[i] & 1u) != 0;
  }
  const bool labelled = rises <= kMaxLabels;
  bool in_transfer = w.in_transfer;
  std::vector<std::uint64_t> bits;  // the rising edges of the byte at hand, in the window
  std::size_t next = 0;             // the next of the marks
  std::size_t labels = 0;
  for (std::size_t i = 0; i < w.levels.size() && labels < kMaxLabels; ++i) {
    const std::uint64_t at = w.from + i;
    while (next < w.marks.size() && w.marks[next].sample < at) ++next;
    const WaveMark* mark =
        next < w.marks.size() && w.marks[next].sample == at ? &w.marks[next] : nullptr;
    const double xi = f.x(at);
    if (mark != nullptr && mark->kind == EventKind::Start) {
      ++labels;
      const bool repeated = in_transfer;
      s += repeated ? "<path class=\"mark sr\" d=\"M" + number(xi) + " " + number(kSda - 10) +
                          "l6 6l-6 6l-6 -6z\"/>"
                    : "<path class=\"mark start\" d=\"M" + number(xi - 6) + " " +
                          number(kSda - 12) + "h12l-6 10z\"/>";
      s += "<text class=\"cond\" x=\"" + number(xi + 7) + "\" y=\"" + number(kSda - 4) + "\">" +
           (repeated ? "Sr" : "S") + "</text>";
      in_transfer = true;
      bits.clear();
      continue;
    }
    if (mark != nullptr && mark->kind == EventKind::Stop) {
      ++labels;
      s += "<rect class=\"mark stop\" x=\"" + number(xi - 5) + "\" y=\"" + number(kSda - 12) +
           "\" width=\"10\" height=\"10\"/>";
      s += "<text class=\"cond\" x=\"" + number(xi + 7) + "\" y=\"" + number(kSda - 4) +
           "\">P</text>";
      in_transfer = false;
      bits.clear();
      continue;
    }
    if (mark != nullptr && mark->kind == EventKind::Acknowledge) {
      bits.clear();
      if (!labelled) continue;
      ++labels;
      const bool nack = mark->text.is_nack();
      s += "<text class=\"ack\" x=\"" + number(xi) + "\" y=\"" + number(kBits) + "\">" +
           (nack ? "N" : "A") + "</text>";
      if (nack) {
        s += "<circle class=\"nack\" cx=\"" + number(xi) + "\" cy=\"" + number(kBits - 4) +
             "\" r=\"8\"/>";
      }
      continue;
    }
    const bool rose = i != 0 && (w.levels[i - 1] & 1u) == 0 && (w.levels[i] & 1u) != 0;
    if (rose && in_transfer) {
      bits.push_back(at);
      if (labelled) {
        ++labels;
        s += "<text class=\"bit\" x=\"" + number(xi) + "\" y=\"" + number(kBits) + "\">" +
             ((w.levels[i] & 2u) != 0 ? "1" : "0") + "</text>";
      }
    }
    if (mark == nullptr) continue;
    // An address or data byte, read at its eighth bit: bracketed when all its bits are drawn.
    if (labelled && bits.size() == 8) {
      const double a = f.x(bits.front());
      s += "<path class=\"byte\" d=\"M" + number(a) + " " + number(kBytes - 10) + "V" +
           number(kBytes - 6) + "H" + number(xi) + "V" + number(kBytes - 10) + "\"/>";
      s += "<text class=\"byte\" x=\"" + number((a + xi) / 2) + "\" y=\"" + number(kBytes + 6) +
           "\">0x" + hex2(mark->text.byte()) + "</text>";
    }
    bits.clear();
  }

  // The time axis, from the event: round steps, labels that neither overlap nor repeat; the
  // event's own place written below it.
  if (w.levels.size() > 1) {
    s += "<path class=\"axis\" d=\"M" + number(kLeft) + " " + number(kAxis) + "H" +
         number(kLeft + kPlot) + "\"/>";
    const double n = static_cast<double>(w.levels.size() - 1);
    const double lo = static_cast<double>(w.from) - static_cast<double>(event);
    for (const AxisTick& t : axis_ticks(lo, lo + n, rate, kPlot / n, true)) {
      const double xt = kLeft + (t.offset - lo) / n * kPlot;
      s += "<path class=\"axis\" d=\"M" + number(xt) + " " + number(kAxis) + "v5\"/>";
      s += centred_label(xt, kAxis + 18, "tick", t.label, kWidth);
    }
    const std::string origin =
        (rate > 0 ? "time from the event at " + place_text(event, rate) + " (sample #"
                  : "samples from the event at sample #") +
        std::to_string(event) + (rate > 0 ? ")" : "");
    s += "<text class=\"lbl\" x=\"" + number(kLeft) + "\" y=\"" + number(kAxis + 36) + "\">" +
         html_escape(origin) + "</text>";
  }
  s += "</svg>";
  return s;
}

}  // namespace i2c::analysis
