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

WaveWindow read_wave_window(const io::InputFile& capture, std::uint64_t from, std::uint64_t to) {
  WaveWindow w;
  w.from = from;
  if (!capture.positioned() || to <= from) return w;
  std::vector<char> bytes(static_cast<std::size_t>(to - from) * 2);
  const std::size_t got = capture.read_some_at(from * 2, bytes.data(), bytes.size()).bytes / 2;
  w.levels.resize(got);
  for (std::size_t i = 0; i < got; ++i) w.levels[i] = static_cast<std::uint8_t>(bytes[2 * i] & 3);
  return w;
}

std::string wave_svg(const WaveWindow& w, std::uint64_t event, double rate,
                     const std::string& title, const std::optional<WaveSpan>& span,
                     const std::optional<WaveAlign>& align) {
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

  // Conditions, bits and bytes, read from the levels as the bus defines them.
  bool in_transfer = false;
  bool aligned = false;  // the bits are counted from a START, or from `align`
  unsigned bits = 0;     // of the byte at hand, before the next rising edge
  bool whole = false;    // the byte at hand began in the window
  if (align && align->bit >= 1 && align->bit <= 9) {
    // The rising edges before the first START; the one nearest the aligned sample has its bit.
    std::vector<std::uint64_t> rises;
    for (std::size_t i = 1; i < w.levels.size(); ++i) {
      const unsigned was = w.levels[i - 1];
      const unsigned now = w.levels[i];
      if ((was & now & 1u) != 0 && ((was ^ now) & 2u) != 0 && (now & 2u) == 0) break;
      if ((was & 1u) == 0 && (now & 1u) != 0) rises.push_back(w.from + i);
    }
    std::size_t k = rises.size();
    std::uint64_t best = UINT64_MAX;
    for (std::size_t r = 0; r < rises.size(); ++r) {
      const std::uint64_t d =
          rises[r] > align->sample ? rises[r] - align->sample : align->sample - rises[r];
      if (d < best) best = d, k = r;
    }
    if (k != rises.size()) {
      aligned = true;
      bits = static_cast<unsigned>((align->bit - 1 + 9 * (k / 9 + 1) - k) % 9);
    }
  }
  unsigned byte = 0;
  std::uint64_t byte_from = 0;
  std::size_t rises = 0;
  for (std::size_t i = 1; i < w.levels.size(); ++i) {
    rises += (w.levels[i - 1] & 1u) == 0 && (w.levels[i] & 1u) != 0;
  }
  const bool labelled = rises <= kMaxLabels;
  std::size_t marks = 0;
  for (std::size_t i = 1; i < w.levels.size() && marks < kMaxLabels; ++i) {
    const unsigned was = w.levels[i - 1];
    const unsigned now = w.levels[i];
    const std::uint64_t at = w.from + i;
    const double xi = f.x(at);
    const bool scl_high = (was & now & 1u) != 0;
    if (scl_high && ((was ^ now) & 2u) != 0) {
      ++marks;
      if ((now & 2u) == 0) {  // SDA fell: START, or repeated START inside a transfer
        const bool repeated = in_transfer;
        s += repeated ? "<path class=\"mark sr\" d=\"M" + number(xi) + " " + number(kSda - 10) +
                            "l6 6l-6 6l-6 -6z\"/>"
                      : "<path class=\"mark start\" d=\"M" + number(xi - 6) + " " +
                            number(kSda - 12) + "h12l-6 10z\"/>";
        s += "<text class=\"cond\" x=\"" + number(xi + 7) + "\" y=\"" + number(kSda - 4) + "\">" +
             (repeated ? "Sr" : "S") + "</text>";
        in_transfer = true;
        aligned = true;
        whole = false;
        bits = 0;
        byte = 0;
      } else {  // SDA rose: STOP
        s += "<rect class=\"mark stop\" x=\"" + number(xi - 5) + "\" y=\"" + number(kSda - 12) +
             "\" width=\"10\" height=\"10\"/>";
        s += "<text class=\"cond\" x=\"" + number(xi + 7) + "\" y=\"" + number(kSda - 4) +
             "\">P</text>";
        in_transfer = false;
        aligned = false;
      }
      continue;
    }
    if (((was ^ now) & 1u) == 0 || (now & 1u) == 0) continue;
    // SCL rose: a bit, SDA's level now.
    if (!labelled) continue;
    ++marks;
    const unsigned bit = (now >> 1) & 1u;
    if (aligned && bits == 8) {
      s += "<text class=\"ack\" x=\"" + number(xi) + "\" y=\"" + number(kBits) + "\">" +
           (bit != 0 ? "N" : "A") + "</text>";
      if (bit != 0) {
        s += "<circle class=\"nack\" cx=\"" + number(xi) + "\" cy=\"" + number(kBits - 4) +
             "\" r=\"8\"/>";
      }
      bits = 0;
      byte = 0;
      continue;
    }
    s += "<text class=\"bit\" x=\"" + number(xi) + "\" y=\"" + number(kBits) + "\">" +
         (bit != 0 ? "1" : "0") + "</text>";
    if (!aligned) continue;
    if (bits == 0) {
      byte_from = at;
      whole = true;
    }
    byte = byte << 1 | bit;
    if (++bits == 8 && whole) {
      const double a = f.x(byte_from);
      s += "<path class=\"byte\" d=\"M" + number(a) + " " + number(kBytes - 10) + "V" +
           number(kBytes - 6) + "H" + number(xi) + "V" + number(kBytes - 10) + "\"/>";
      s += "<text class=\"byte\" x=\"" + number((a + xi) / 2) + "\" y=\"" + number(kBytes + 6) +
           "\">0x" + hex2(byte) + "</text>";
    }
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
