/*
 * Turns the facts gathered from an I2C capture into one HTML page, handed to a sink piece by piece
 * in document order. A single writer object walks the sections in turn, reading finished tallies
 * from the gatherer, and goes back to the capture itself just for the waveform figures. Figures
 * are keyed by sample number: the waveform section draws one per sample, and the other sections
 * link to it by an id built from the same number. Text from the user or from helpers is escaped
 * where it is put into markup, as the sink takes raw HTML. The EEPROM and SMBus sections appear
 * only when the gatherer has their data, while the timing section stays and says when a rate is
 * needed.
 */
#include "analysis/report/report_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "analysis/eeprom/eeprom_report.h"
#include "analysis/report/report_waves.h"
#include "analysis/report/svg_axis.h"
#include "analysis/timing/timing_report.h"

namespace i2c::analysis {
namespace {

// Samples a figure spans at most, and the bits it shows before and after its event.
constexpr std::uint64_t kMaxWindow = std::uint64_t{1} << 16;
// Rows of the memory map drawn at most (64 KiB at 32 bytes a row), so the page stays within its
// few megabytes for any chip; the image file holds the rest.
constexpr std::size_t kMaxMapRows = 2048;
constexpr std::uint64_t kBitsBefore = 20;
constexpr std::uint64_t kBitsAfter = 8;
constexpr std::uint64_t kDefaultBit = 100;  // samples, when no two data bytes were seen

// Greys apart as well as hues; the marks differ in shape, so print in grey keeps them apart.
constexpr std::string_view kStyle = R"(
body{font:14px/1.4 system-ui,sans-serif;margin:1.5em auto;max-width:1000px;color:#111;background:#fff}
h1{font-size:1.5em}h2{border-bottom:2px solid #444;margin-top:2em}
table{border-collapse:collapse;margin:.5em 0}td,th{border:1px solid #999;padding:2px 8px;text-align:right}
th{background:#e4e4e4}td.l,th.l{text-align:left}
.warn{border-left:6px solid #b00;padding:4px 10px;background:#fde}
svg{display:block;max-width:100%;height:auto;margin:.5em 0}
figure{margin:1em 0;border:1px solid #bbb;padding:6px}figcaption{font-weight:bold}
figure:target{outline:3px solid #06c}
.scl{fill:none;stroke:#1d4ed8;stroke-width:2}.sda{fill:none;stroke:#111;stroke-width:2;stroke-dasharray:none}
.name,.tick,.bit,.ack,.byte,.cond,.lbl{font:12px monospace;fill:#111}
.bit,.ack,.tick,.byte{text-anchor:middle}.byte{font-weight:bold}path.byte{fill:none;stroke:#555}
.mark.start{fill:#16a34a;stroke:#000}.mark.stop{fill:#fff;stroke:#000;stroke-width:2}.mark.sr{fill:#f59e0b;stroke:#000}
.nack{fill:none;stroke:#dc2626;stroke-width:2;stroke-dasharray:3 2}
.event{stroke:#7c3aed;stroke-width:1.5;stroke-dasharray:6 3}
.span{fill:#fde68a;opacity:.6}path.measure{stroke:#b45309;stroke-width:2}text.measure{font:12px monospace;fill:#7c2d12}
.axis{stroke:#333;fill:none}.grid{stroke:#ddd}
.rd{fill:#fff;stroke:#1d4ed8;stroke-width:1.5}.wr{fill:#111}.bad{fill:#dc2626;stroke:#000}
.cw{fill:#111}.cr{fill:#1d4ed8}.cnt{font:9px monospace;fill:#000;stroke:#fff;stroke-width:2px;paint-order:stroke;text-anchor:middle}
.limit{stroke:#dc2626;stroke-width:2;stroke-dasharray:4 2}.hist{fill:#555}
pre.map{font:12px/1.35 monospace}.u{color:#888}.r{background:#dbeafe}.w{background:#333;color:#fff;font-weight:bold}
.c{background:#dc2626;color:#fff;text-decoration:underline;font-weight:bold}
.key span{display:inline-block;padding:0 6px;margin-right:8px;font-family:monospace}
)";

std::string num(std::uint64_t v) {
  return std::to_string(v);
}

// The buffer is far larger than any coordinate or percentage printed here, and snprintf would cut
// a longer text rather than overrun it. fixed(3.14159) gives "3.1".
std::string fixed(double v, int digits = 1) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

// The width counts digits without the "0x" and is a minimum, so larger values are not cut:
// hex(0x1F, 4) gives "0x001F". The result also goes into element ids such as "device-0x50", so a
// change of format changes those ids.
std::string hex(std::uint64_t v, int width = 2) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", width, static_cast<unsigned long long>(v));
  return text;
}

// Returns finished markup, so callers must not escape it again. The target is the id that figure()
// writes, so the link lands only if a figure was drawn for exactly this sample.
std::string figure_link(std::uint64_t sample, double rate) {
  return "<a href=\"#wave-" + num(sample) + "\">" + html_escape(place_text(sample, rate)) + "</a>";
}

// Writes one page and is then done with. It keeps references to the page, the gatherer and the
// sink, so all three must outlive it.
class PageWriter {
 public:
  PageWriter(const ReportPage& page, ReportGatherer& g,
             const std::function<void(std::string_view)>& sink)
      : page_(page), g_(g), f_(g.facts()), sink_(sink), rate_(static_cast<double>(page.rate)) {
    // The bit length scales every figure's window, so it must not be 0: with 0 the default window
    // would start and end at its event and show nothing.
    bit_ = f_.bit_samples() != 0 ? f_.bit_samples() : kDefaultBit;
    // Without timing the list stays empty, so the loops over it need no check of their own. The
    // figures and the violation table use this same list, which keeps the table's links matched to
    // figures.
    if (g_.timing() != nullptr) violations_ = g_.timing()->summary().first_violations;
  }

  // Links to figures may come before the figures themselves, as in the summary, because the
  // browser resolves ids over the whole page. The optional sections are tested here, so eeprom()
  // and smbus_section() dereference their data without a check.
  void write() {
    out("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width\"><title>I2C report: " +
        html_escape(page_.name) + "</title><style>");
    out(kStyle);
    out("</style></head><body>\n<h1>I2C capture report: " + html_escape(page_.name) + "</h1>\n");
    summary();
    timeline();
    waveforms();
    timing();
    if (g_.eeprom() != nullptr) eeprom();
    if (g_.smbus() != nullptr) smbus_section();
    out("</body></html>\n");
  }

 private:
  // The text is passed on as raw HTML, so whatever is not markup must be escaped before it gets
  // here. The view often points into a temporary string that dies after the call, so the sink must
  // use or copy it before returning.
  void out(std::string_view text) { sink_(text); }

  void summary() {
    out("<section id=\"summary\"><h2>Summary</h2><table>");
    // The value goes in as markup, which lets callers wrap numbers in spans with ids. Plain text
    // must therefore be escaped by the caller.
    const auto row = [&](std::string_view name, const std::string& value) {
      out("<tr><th class=\"l\">" + std::string(name) + "</th><td class=\"l\">" + value +
          "</td></tr>");
    };
    row("Capture", html_escape(page_.name));
    row("Format", html_escape(page_.format));
    row("Samples", "<span id=\"samples\">" + num(f_.samples) + "</span>");
    // The end shown is the first sample past the window: a window of 500 samples from #1000 reads
    // as 1000 to 1500.
    if (f_.windowed) {
      row("Window", "<span id=\"window\">" + html_escape(place_text(f_.first_sample, rate_)) +
                        " to " + html_escape(place_text(f_.first_sample + f_.samples, rate_)) +
                        "</span> (from sample #" + num(f_.first_sample) +
                        "; only what starts in it is counted, timed and drawn)");
    }
    // A rate of 0 means not known, so divisions by it are guarded and the duration row is left
    // out.
    row("Sample rate",
        rate_ > 0 ? num(page_.rate) + " Hz" : "not known (positions are sample indices)");
    if (rate_ > 0)
      row("Duration", html_escape(seconds_text(static_cast<double>(f_.samples) / rate_)));
    row("Transfers", "<span id=\"transfers\">" + num(f_.transfers) + "</span>");
    row("Without address", "<span id=\"without-address\">" + num(f_.without_address) + "</span>");
    row("Address NACKs", "<span id=\"address-nacks\">" + num(f_.address_nacks) + "</span>");
    row("Data NACKs (bytes written)", "<span id=\"data-nacks\">" + num(f_.data_nacks) + "</span>");
    row("Reads ended by the master's NACK",
        "<span id=\"reads-ended\">" + num(f_.reads_ended) + "</span>");
    // An empty capture would divide 0 by 0 and print a NaN, so it counts as 0 % busy. 250 busy
    // samples of 1000 give "25.0 %".
    const double busy = f_.samples == 0 ? 0.0
                                        : 100.0 * static_cast<double>(f_.busy_samples) /
                                              static_cast<double>(f_.samples);
    row("Bus busy", fixed(busy) + " % of the capture");
    out("</table>\n");
    if (!page_.picked.empty())
      out("<p id=\"lines-picked\">" + html_escape(page_.picked) + "</p>\n");
    for (const std::string& w : page_.warnings) {
      out("<p class=\"warn\">Warning: " + html_escape(w) + "</p>\n");
    }
    // Strictly more than half is needed: 5 of 10 transfers without an address stay quiet, 6 of 10
    // warn.
    if (f_.transfers != 0 && f_.without_address * 2 > f_.transfers) {
      out("<p class=\"warn\">Warning: most transfers have no complete address byte: the capture "
          "looks undersampled (SDA changing in the same sample as SCL).</p>\n");
    }
    // The EEPROM's warning is taken out of its text summary, from "warning:" to the end of that
    // line, or to the end of the text if no newline follows. The search depends on that exact
    // lower-case word. conflicts() is dereferenced here, so it must be non-null whenever eeprom()
    // is.
    if (g_.eeprom() != nullptr) {
      std::string text;
      write_eeprom_summary(*g_.eeprom(), *g_.conflicts(), false,
                           [&](std::string_view t) { text += t; });
      if (text.find("warning:") != std::string::npos) {
        const auto at = text.find("warning:");
        out("<p class=\"warn\">" + html_escape(text.substr(at, text.find('\n', at) - at)) +
            "</p>\n");
      }
    }

    out("<table id=\"devices\"><tr><th>Address</th><th>Reads</th><th>Writes</th><th>Bytes "
        "read</th><th>Bytes written</th><th>Data NACKs</th><th>Address NACKs</th><th>Reads ended "
        "by the master</th></tr>");
    // The index into the tallies is the device address itself. Addresses with neither reads nor
    // writes get no row.
    for (unsigned a = 0; a < f_.devices.size(); ++a) {
      const DeviceTally& d = f_.devices[a];
      if (d.reads == 0 && d.writes == 0) continue;
      out("<tr id=\"device-" + hex(a) + "\"><td>" + hex(a) + "</td><td class=\"reads\">" +
          num(d.reads) + "</td><td class=\"writes\">" + num(d.writes) + "</td><td>" +
          num(d.bytes_read) + "</td><td>" + num(d.bytes_written) + "</td><td>" + num(d.data_nacks) +
          "</td><td>" + num(d.address_nacks) + "</td><td>" + num(d.reads_ended) + "</td></tr>");
    }
    out("</table>\n");
    // Every sample linked here gets its figure in waveforms(), which goes through the same list.
    if (!f_.nacks.empty()) {
      out("<p>First NACKs a device gave: ");
      for (std::size_t i = 0; i < f_.nacks.size(); ++i) {
        out((i == 0 ? "" : ", ") + figure_link(f_.nacks[i].sample, rate_));
      }
      out("</p>\n");
    }
    out("</section>\n");
  }

  // "7", "42", "1.2k", "35k", "1.2M": a count in at most four characters.
  static std::string short_count(std::uint64_t n) {
    // Below 1000 the count is printed as it is. Above, it is scaled once to thousands and then by
    // further steps of 1000.
    if (n < 1000) return num(n);
    const char* units = "kMGTP";
    double v = static_cast<double>(n) / 1000;
    // The step up comes at 999.5 and not 1000, because "%.0f" would round such a value to "1000":
    // 999700 becomes 999.7, then 0.9997, and prints as "1.0M". The bound on u keeps it inside the
    // unit string.
    std::size_t u = 0;
    while (v >= 999.5 && u + 1 < 5) v /= 1000, ++u;
    char text[16];
    // One decimal is kept only below 9.95, since from there it would round to "10.0" and be too
    // long: 9940 prints "9.9k", 9960 prints "10k".
    std::snprintf(text, sizeof text, v < 9.95 ? "%.1f%c" : "%.0f%c", v, units[u]);
    return text;
  }

  // Totals of one drawn column, which may cover several timeline bins.
  struct ColumnSum {
    std::uint64_t reads = 0;
    std::uint64_t writes = 0;
    std::uint64_t bad = 0;
  };

  // The row's bins summed `merge` at a time.
  std::vector<ColumnSum> columns_of(const std::vector<TimelineBin>& row, std::size_t merge) const {
    // Rounded up so that a last, partly filled column is kept: 10 bins merged by 4 give 3 columns,
    // the last from 2 bins. merge must be at least 1, as it is the divisor.
    std::vector<ColumnSum> columns((row.size() + merge - 1) / merge);
    for (std::size_t k = 0; k < row.size(); ++k) {
      ColumnSum& c = columns[k / merge];
      c.reads += row[k].reads;
      c.writes += row[k].writes;
      c.bad += row[k].bad;
    }
    return columns;
  }

  // Draws each address as a row in one of two styles: a mark for each column with transfers, or,
  // where marks would overlap in some row, shaded cells with counts. The style is chosen once for
  // all rows, so they share one column width and one legend.
  void timeline() {
    out("<section id=\"timeline\"><h2>Timeline</h2>");
    // An address whose row has no bins was not used, so it takes no space in the drawing.
    std::vector<unsigned> used;
    for (unsigned a = 0; a < f_.rows.size(); ++a) {
      if (!f_.rows[a].empty()) used.push_back(a);
    }
    if (used.empty()) {
      out("<p>No addressed transfer.</p></section>\n");
      return;
    }
    // The plot runs from x = 60 to 940 in a drawing 960 wide, which leaves room on the left for
    // the addresses and on the right for the last tick's label.
    constexpr double kLeft = 60;
    constexpr double kPlot = 880;
    constexpr double kMarkRoom = 9;  // pixels a mark needs apart from the next
    constexpr std::size_t kBins = ReportFacts::kTimelineBins;
    const double bin_width = kPlot / static_cast<double>(kBins);
    // Many rows share fewer, wider columns, so the marks stay about as many as one full row's.
    constexpr std::size_t kMarks = 8000;
    // Rounding up keeps merge at 1 or more, as columns_of() needs, because at least one row is in
    // use here.
    std::size_t merge = (used.size() * kBins + kMarks - 1) / kMarks;
    // Marks that would overlap (two columns with transfers too close) give way to counts: wider
    // columns, each with how many writes and reads began in it.
    bool dense = false;
    // Compares each non-empty column with the one before it in the same row; last starts afresh
    // for each address, so marks in different rows do not count as close. Since dense is assigned
    // anew at each step, the inner loop must stop once it is true, or a later wide gap would clear
    // it.
    for (const unsigned a : used) {
      const std::vector<ColumnSum> columns = columns_of(f_.rows[a], merge);
      std::optional<std::size_t> last;
      for (std::size_t c = 0; c < columns.size() && !dense; ++c) {
        if (columns[c].reads + columns[c].writes == 0) continue;
        // The gap is taken in pixels: columns 3 and 5 at a merge of 2 are 4 bins apart, so 4 *
        // bin_width is compared with kMarkRoom.
        dense = last && static_cast<double>((c - *last) * merge) * bin_width < kMarkRoom;
        last = c;
      }
    }
    constexpr std::size_t kDenseMerge = kBins / 40;  // 22 pixels a column: room for "1.2k"
    // The larger of the two is taken, so going dense never narrows columns that many rows have
    // already widened.
    if (dense) merge = std::max(merge, kDenseMerge);
    // A dense row needs 36 pixels for two cells of 13, one above and one below its line, and the
    // red mark over them. The mark's tip is 21 above the line and the cells of the row above end
    // 23 above it, so they do not touch.
    const double kRow = dense ? 36 : 24;
    const double height = 40 + kRow * static_cast<double>(used.size()) + 30;
    const double column_width = bin_width * static_cast<double>(merge);
    // The fullest cell is taken over all rows, so a shade means the same count at every address.
    // Starting from 1 keeps the logarithm that dense_row() divides by above 0.
    std::uint64_t fullest = 1;
    if (dense) {
      for (const unsigned a : used) {
        for (const ColumnSum& c : columns_of(f_.rows[a], merge)) {
          fullest = std::max({fullest, c.reads, c.writes});
        }
      }
    }
    out("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 960 " + fixed(height, 0) +
        "\" role=\"img\"><title>Transfers over the capture, one row per address</title>");
    for (std::size_t r = 0; r < used.size(); ++r) {
      // This is the middle of the row, on which the grid line lies: 42 for the first row when rows
      // are 24 high.
      const double y = 30 + kRow * static_cast<double>(r) + kRow / 2;
      out("<text class=\"lbl\" x=\"4\" y=\"" + fixed(y + 4) + "\">" + hex(used[r]) + "</text>");
      out("<path class=\"grid\" d=\"M" + fixed(kLeft) + " " + fixed(y) + "H" +
          fixed(kLeft + kPlot) + "\"/>");
      const std::vector<ColumnSum> columns = columns_of(f_.rows[used[r]], merge);
      if (dense) {
        dense_row(columns, kLeft, column_width, y, fullest);
        continue;
      }
      // Each mark kind of a row one path, its marks in integer places: the page stays small.
      std::string writes;
      std::string reads;
      std::string bad;
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const ColumnSum& sum = columns[c];
        // Marks sit at the middle of their column. Above the line is a 6 by 6 square for writes,
        // below it a circle of radius 3 for reads, so a column with both shows both.
        const auto x = static_cast<long>(kLeft + (static_cast<double>(c) + 0.5) * column_width);
        const auto yi = static_cast<long>(y);
        if (sum.writes != 0)
          writes += "M" + std::to_string(x - 3) + " " + std::to_string(yi - 9) + "h6v6h-6z";
        if (sum.reads != 0)
          reads += "M" + std::to_string(x - 3) + " " + std::to_string(yi + 5) +
                   "a3 3 0 1 0 6 0a3 3 0 1 0-6 0";
        if (sum.bad != 0)
          bad += "M" + std::to_string(x) + " " + std::to_string(yi - 11) + "l4 7h-8z";
      }
      // The order of the paths is the stacking order: the red triangles overlap the write squares
      // and have to come last to be seen.
      if (!writes.empty()) out("<path class=\"wr\" d=\"" + writes + "\"/>");
      if (!reads.empty()) out("<path class=\"rd\" d=\"" + reads + "\"/>");
      if (!bad.empty()) out("<path class=\"bad\" d=\"" + bad + "\"/>");
    }
    const double axis = 30 + kRow * static_cast<double>(used.size()) + 4;
    out("<path class=\"axis\" d=\"M" + fixed(kLeft) + " " + fixed(axis) + "H" +
        fixed(kLeft + kPlot) + "\"/>");
    // At least 1, so that an empty capture does not divide by 0 in the scale.
    const double samples = static_cast<double>(std::max<std::uint64_t>(f_.samples, 1));
    const auto first = static_cast<double>(f_.first_sample);
    // Ticks are placed by absolute sample position, so the window's first sample is subtracted
    // again. For a window of 500 samples from 1000, a tick at 1250 lands at 60 + 880 * 250 / 500 =
    // 500.
    for (const AxisTick& t : axis_ticks(first, first + samples, rate_, kPlot / samples, false)) {
      const double x = kLeft + kPlot * (t.offset - first) / samples;
      out("<path class=\"axis\" d=\"M" + fixed(x) + " " + fixed(axis) + "v5\"/>" +
          centred_label(x, axis + 18, "tick", t.label, 960));
    }
    out(dense ? "<text class=\"lbl\" x=\"60\" y=\"16\">transfers begun in each column: writes "
                "above, reads below (darker: more)  &#9650; a device&#39;s NACK or unfinished "
                "(red)</text></svg>"
              : "<text class=\"lbl\" x=\"60\" y=\"16\">&#9632; write  &#9675; read  &#9650; a "
                "device&#39;s NACK or unfinished (red)</text></svg>");
    const std::uint64_t column = f_.bin_samples * merge;
    out("<p>Each column covers " + num(column) + " samples" +
        (rate_ > 0 ? " (" + html_escape(seconds_text(static_cast<double>(column) / rate_)) + ")"
                   : std::string()) +
        ".</p></section>\n");
  }

  // A row of counts: each column's writes in a cell above the row's line, its reads below, shaded
  // by their share of the fullest cell (on a log scale, so a few stand out beside thousands), the
  // count written in; a red mark where a device gave a NACK or a transfer did not end.
  void dense_row(const std::vector<ColumnSum>& columns, double left, double width, double y,
                 std::uint64_t fullest) {
    constexpr double kCell = 13;
    // Adding 1 keeps a count of 1 above 0 on the log scale, and fullest is at least 1, so this
    // divisor is at least log 2.
    const double top = std::log(static_cast<double>(fullest) + 1);
    std::string bad;
    std::string s;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const ColumnSum& sum = columns[c];
      const double x = left + static_cast<double>(c) * width;
      // Draws nothing for 0, which leaves quiet columns blank. The cell is one pixel narrower than
      // its column so neighbours stay apart, and its title holds the exact count behind the
      // shortened label.
      const auto cell = [&](std::uint64_t n, double cell_y, const char* css, const char* kind) {
        if (n == 0) return;
        // The opacity runs from just over 0.15 up to 0.85 for the fullest cell. With a fullest of
        // 99, a count of 9 gives log 10 / log 100 = 0.5 and so 0.50.
        const double shade = 0.15 + 0.7 * std::log(static_cast<double>(n) + 1) / top;
        s += "<rect class=\"" + std::string(css) + "\" x=\"" + fixed(x + 0.5) + "\" y=\"" +
             fixed(cell_y) + "\" width=\"" + fixed(width - 1) + "\" height=\"" + fixed(kCell) +
             "\" fill-opacity=\"" + fixed(shade, 2) + "\"><title>" + num(n) + " " + kind +
             "</title></rect><text class=\"cnt\" x=\"" + fixed(x + width / 2) + "\" y=\"" +
             fixed(cell_y + 10) + "\">" + short_count(n) + "</text>";
      };
      cell(sum.writes, y - kCell, "cw", sum.writes == 1 ? "write" : "writes");
      cell(sum.reads, y, "cr", sum.reads == 1 ? "read" : "reads");
      if (sum.bad != 0) {
        // The triangle is 8 wide about this point, so its right corner meets the column's right
        // edge and it stays clear of the count in the middle.
        const auto xi = static_cast<long>(x + width - 4);
        bad += "M" + std::to_string(xi) + " " + std::to_string(static_cast<long>(y - kCell - 8)) +
               "l4 7h-8z";
      }
    }
    out(s);
    if (!bad.empty()) out("<path class=\"bad\" d=\"" + bad + "\"/>");
  }

  // Works out a window of samples around the event, reads the lines over it and writes them as a
  // figure. By default the window runs from 20 bits before the event to 8 after; an earlier start
  // in the event or the span can move its left edge, and until replaces its right one. Each limit
  // is checked before subtracting, because unsigned positions would wrap below 0.
  void figure(const FigureEvent& e, const std::string& caption,
              const std::optional<WaveSpan>& span = std::nullopt,
              std::optional<std::uint64_t> until = std::nullopt) {
    // The first call for a sample wins with its caption and span, and later ones are dropped. That
    // keeps the ids on the page unique, and links from other sections still land on the figure
    // drawn.
    if (!drawn_.insert(e.sample).second) return;  // one figure per sample
    std::uint64_t from = e.sample > kBitsBefore * bit_ ? e.sample - kBitsBefore * bit_ : 0;
    // The event's own start is used when it lies at most 40 bits back, with 2 bits of lead. With
    // 10 samples a bit, an event at 1000 that started at 700 is shown from 680; one that started
    // at 500 keeps the default of 800.
    if (e.from && *e.from <= e.sample && e.sample - *e.from <= 2 * kBitsBefore * bit_) {
      from = *e.from > 2 * bit_ ? *e.from - 2 * bit_ : 0;
    }
    // A measured span that begins left of the window pulls the edge out to one bit before it, so
    // its start can be seen.
    if (span && span->from < from) from = span->from > bit_ ? span->from - bit_ : 0;
    std::uint64_t to = until ? *until + 2 * bit_ : e.sample + kBitsAfter * bit_;
    to = std::min(to, from + kMaxWindow);
    // The cap can cut the window off before its event when a span is very long. The window is then
    // set again from its right end: with 100 samples a bit, an event at 100000 and a span from
    // 10000, the capped window 9900 to 75436 becomes 35264 to 100800. The event matters more than
    // the start of the span.
    if (e.sample >= to)
      to = e.sample + kBitsAfter * bit_, from = to > kMaxWindow ? to - kMaxWindow : 0;
    // Without a capture the window is empty, but the figure is still written, so links to its id
    // keep working.
    const WaveWindow w = page_.capture
                             ? read_wave_window(*page_.capture, from, to, g_.resume_before(from),
                                                g_.same_sample_rule())
                             : WaveWindow{from, {}, {}, false};
    out("<figure id=\"wave-" + num(e.sample) + "\"><figcaption>" + html_escape(caption) +
        "</figcaption>");
    out(wave_svg(w, e.sample, rate_, caption, span));
    out("</figure>\n");
  }

  // The order of the groups matters where events share a sample, since figure() keeps the first
  // one: a NACK at the first transfer's sample, for instance, stays under the first transfer's
  // caption.
  void waveforms() {
    out("<section id=\"waveforms\"><h2>Waveforms</h2>");
    out("<p>S: START (triangle), Sr: repeated START (diamond), P: STOP (square); each bit of a "
        "transfer at its rising SCL edge, the bytes, A/N the acknowledge bit (a NACK circled), "
        "all as the decoder read them. The dashed line marks the event.</p>\n");
    // A long first transfer is shown only at its beginning. With 100 samples a bit and a start at
    // 5000, until is at most 9000 and the window ends by 9200.
    if (f_.first_transfer) {
      figure(*f_.first_transfer,
             "First transfer, at " + place_text(f_.first_transfer->sample, rate_), std::nullopt,
             std::min(f_.first_transfer_end, f_.first_transfer->sample + 40 * bit_));
    }
    for (const FigureEvent& e : f_.nacks) figure(e, "NACK at " + place_text(e.sample, rate_));
    for (const TimingViolation& v : violations_) {
      const std::string measured =
          std::string(parameter_name(v.parameter)) + " " + num(v.samples) + " samples" +
          (rate_ > 0 ? " (" + seconds_text(static_cast<double>(v.samples) / rate_) + ")" : "");
      const std::string limit = "limit " + limit_text(v.parameter);
      // The span covers the measured time, ending at the violation's sample. Taking the smaller of
      // the two values stops it at 0: a time of 80 samples ending at sample 50 starts at 0 instead
      // of wrapping.
      figure(FigureEvent{v.sample, {}},
             "Timing violation at " + place_text(v.sample, rate_) + ": " + measured + ", " + limit,
             WaveSpan{v.sample - std::min(v.sample, v.samples), v.sample, measured + ", " + limit});
    }
    if (g_.smbus() != nullptr) {
      for (const FigureEvent& e : g_.smbus()->failures)
        figure(e, "PEC failure at " + place_text(e.sample, rate_));
    }
    if (g_.conflicts() != nullptr) {
      // Two lists are read side by side: one holds the figure's event, the other the address and
      // values for the caption. They must be in the same order, with equal samples, for the
      // captions to fit and for the links in the EEPROM section to land. The shorter list ends the
      // loop.
      const auto& first = g_.conflicts()->first();
      for (std::size_t i = 0; i < f_.conflicts.size() && i < first.size(); ++i) {
        const EepromConflict& c = first[i];
        figure(f_.conflicts[i], "EEPROM conflict at " + place_text(c.sample, rate_) + ": " +
                                    hex(c.address, 4) + " read " + hex(c.now) + ", known " +
                                    hex(c.was));
      }
    }
    out("</section>\n");
  }

  // The SMBus transactions per device and command, and the PEC failures linked to their figures.
  void smbus_section() {
    const SmbusFacts& s = *g_.smbus();
    out("<section id=\"smbus\"><h2>SMBus</h2><p>" + num(s.transactions) +
        " transactions, <span id=\"smbus-pec-bad\">" + num(s.pec_bad) +
        "</span> with a bad PEC.</p>\n");
    out("<table id=\"smbus-commands\"><tr><th>Address</th><th>Command</th><th class=\"l\">Name"
        "</th><th class=\"l\">Kind</th><th>Transactions</th><th>PEC ok</th><th>PEC bad</th></tr>");
    // A negative command stands for none and gives an empty cell; cast to unsigned it would print
    // as a huge number.
    for (const SmbusTally& r : s.rows) {
      out("<tr><td>" + hex(r.address7) + "</td><td>" +
          (r.command < 0 ? "" : hex(static_cast<std::uint64_t>(r.command))) +
          "</td><td class=\"l\">" + html_escape(r.name) + "</td><td class=\"l\">" +
          std::string(smbus::kind_name(r.kind)) + "</td><td>" + num(r.count) + "</td><td>" +
          num(r.pec_ok) + "</td><td>" + num(r.pec_bad) + "</td></tr>");
    }
    out("</table>\n");
    if (s.other_rows != 0) {
      out("<p>And " + num(s.other_rows) + " transactions of further devices and commands.</p>\n");
    }
    if (!s.failures.empty()) {
      out("<p id=\"smbus-failures\">First PEC failures: ");
      for (std::size_t i = 0; i < s.failures.size(); ++i) {
        out((i == 0 ? "" : ", ") + figure_link(s.failures[i].sample, rate_));
      }
      out("</p>\n");
    }
    out("</section>\n");
  }

  // Needs timing() to be non-null, which its callers ensure: they either return early without it
  // or loop over violations that are then empty. A limit of 0 ps means the mode sets none; 4700000
  // ps is turned into 0.0000047 s before seconds_text() words it.
  std::string limit_text(TimingParameter p) const {
    const TimingSummary& s = g_.timing()->summary();
    const std::uint64_t ps = limit_ps(p, s.mode);
    if (ps == 0) return "none";
    const std::string kind = limit_kind(p) == LimitKind::Max ? "max " : "min ";
    return kind + seconds_text(static_cast<double>(ps) * 1e-12);
  }

  void timing() {
    out("<section id=\"timing\"><h2>Timing</h2>");
    // The section and its id are written even without a rate, so the page keeps the same outline
    // and tells the reader how to get the figures.
    if (g_.timing() == nullptr) {
      out("<p id=\"timing-needs-rate\">A sample rate is needed to check the timing: give "
          "--samplerate.</p></section>\n");
      return;
    }
    const TimingSummary& s = g_.timing()->summary();
    // The verdict follows a full stop here, so its first letter is raised. Only ASCII a to z is
    // changed, and the test for an empty text comes before the first character is read.
    std::string verdict = verdict_text(s);
    if (!verdict.empty() && verdict[0] >= 'a' && verdict[0] <= 'z') {
      verdict[0] = static_cast<char>(verdict[0] - 'a' + 'A');
    }
    out("<p>Checked against " + std::string(mode_title(s.mode)) +
        (s.chosen ? " (chosen from the fastest SCL clock measured)" : "") + ", at " + num(s.rate) +
        " Hz: each figure is uncertain by one sample (" +
        html_escape(seconds_text(1.0 / static_cast<double>(s.rate))) + ") at each edge. " +
        html_escape(verdict) + "</p>\n");
    out("<table><tr><th class=\"l\">Parameter</th><th>Limit</th><th>Count</th><th>Min</th>"
        "<th>Median</th><th>Max</th><th>Violations</th><th>Marginal</th><th class=\"l\">Values "
        "against the limit</th></tr>");
    for (const ParameterFigures& p : s.figures) {
      // Gives the time with the sample count in brackets. It divides by rate_ without a check, so
      // timing() must be present only when the page has a rate.
      const auto time = [&](std::uint64_t n) {
        return html_escape(seconds_text(static_cast<double>(n) / rate_)) + " (" + num(n) + ")";
      };
      out("<tr><td class=\"l\">" + html_escape(parameter_name(p.parameter)) + "</td><td>" +
          html_escape(limit_text(p.parameter)) + "</td><td>" + num(p.count) + "</td>");
      // With nothing measured, the minimum, median and maximum have no meaning, so dashes stand in
      // for them.
      if (p.count == 0) {
        out("<td>-</td><td>-</td><td>-</td>");
      } else {
        // A "~" after the median marks one that is not exact.
        out("<td>" + time(p.min) + "</td><td>" + time(p.median) + (p.median_exact ? "" : " ~") +
            "</td><td>" + time(p.max) + "</td>");
      }
      out("<td>" + num(p.violations) + "</td><td>" + num(p.marginal) + "</td><td class=\"l\">" +
          histogram_svg(p) + "</td></tr>");
    }
    out("</table>\n");
    if (!violations_.empty()) {
      out("<table id=\"violations\"><tr><th class=\"l\">Violation</th><th>Measured</th><th>Limit"
          "</th><th>At</th></tr>");
      for (const TimingViolation& v : violations_) {
        out("<tr><td class=\"l\">" + html_escape(parameter_name(v.parameter)) + "</td><td>" +
            html_escape(seconds_text(static_cast<double>(v.samples) / rate_)) + " (" +
            num(v.samples) + ")</td><td>" + html_escape(limit_text(v.parameter)) + "</td><td>" +
            figure_link(v.sample, rate_) + " #" + num(v.sample) + "</td></tr>");
      }
      out("</table>\n");
    }
    out("</section>\n");
  }

  // The measured values as a histogram of kColumns columns, each bar's height the share of the
  // fullest column, the limit a dashed red line, on a scale from 0 to a little past the larger of
  // the limit and the maximum.
  std::string histogram_svg(const ParameterFigures& p) const {
    constexpr std::size_t kColumns = 48;
    constexpr double kLeftX = 4;
    constexpr double kPlotW = 192;
    constexpr double kBase = 22;  // the bars' foot
    constexpr double kTall = 20;
    const TimingSummary& s = g_.timing()->summary();
    // The limit is turned from picoseconds into samples, the unit of the measured values: 4700000
    // ps at 10 MHz is 47 samples. It stays 0 when there is no limit.
    const double limit = static_cast<double>(limit_ps(p.parameter, s.mode)) * 1e-12 * rate_;
    if (p.count == 0) return "";
    // The tenth added keeps the limit line and the largest value off the right edge, and the 1
    // keeps the scale above 0 when both are 0. A limit of 47 and a maximum of 60 give 67.
    const double top = std::max(limit, static_cast<double>(p.max)) * 1.1 + 1;
    std::array<std::uint64_t, kColumns> columns{};
    g_.timing()
        ->counts(p.parameter)
        .for_each([&](std::uint64_t from, std::uint64_t, std::uint64_t count) {
          // A range of values is counted whole in the column of its lower end. On a scale of 67, a
          // value of 60 gives 42.98 and goes to column 42; the bound below guards the array's end.
          const auto c = static_cast<std::size_t>(static_cast<double>(from) / top * kColumns);
          columns[std::min(c, kColumns - 1)] += count;
        });
    const std::uint64_t fullest = *std::max_element(columns.begin(), columns.end());
    const double w = kPlotW / kColumns;
    std::string bars;
    for (std::size_t c = 0; c < kColumns && fullest != 0; ++c) {
      if (columns[c] == 0) continue;
      // At least a pixel, so that a single value is seen beside thousands.
      const double h =
          std::max(1.0, kTall * static_cast<double>(columns[c]) / static_cast<double>(fullest));
      // Each bar goes up from the foot, across and down again. Columns are 4 wide and bars 3.5,
      // which leaves a thin gap between neighbours.
      bars += "M" + fixed(kLeftX + w * static_cast<double>(c)) + " " + fixed(kBase) + "v-" +
              fixed(h) + "h" + fixed(w - 0.5) + "v" + fixed(h) + "z";
    }
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 200 24\" width=\"200\" "
        "height=\"24\" style=\"margin:0\"><title>" +
        html_escape(parameter_name(p.parameter)) + ": " + num(p.count) + " values, 0 to " +
        num(static_cast<std::uint64_t>(top)) + " samples</title><path class=\"axis\" d=\"M" +
        fixed(kLeftX) + " " + fixed(kBase) + "H" + fixed(kLeftX + kPlotW) +
        "\"/><path class=\"hist\" d=\"" + bars + "\"/>";
    // No line is drawn where there is no limit. With a limit of 47 on a scale of 67 it stands at 4
    // + 192 * 47 / 67 = 138.7.
    if (limit > 0) {
      svg += "<path class=\"limit\" d=\"M" + fixed(kLeftX + kPlotW * limit / top) + " 0V24\"/>";
    }
    return svg + "</svg>";
  }

  void eeprom() {
    const EepromImage& image = *g_.eeprom();
    out("<section id=\"eeprom\"><h2>EEPROM</h2>");
    std::string text;
    write_eeprom_summary(image, *g_.conflicts(), false, [&](std::string_view t) { text += t; });
    // The first line of the text summary serves as the headline; if there is no newline, the whole
    // text does.
    out("<p id=\"eeprom-headline\">" + html_escape(text.substr(0, text.find('\n'))) + "</p>\n");
    out("<p class=\"key\"><span class=\"u\">never seen (fill)</span><span class=\"r\">read</span>"
        "<span class=\"w\">written</span><span class=\"c\">conflict</span></p>\n");
    // A set makes the lookup for each cell cheap. Only addresses in this list are coloured as
    // conflicts.
    std::set<std::uint32_t> conflicted;
    for (const EepromConflict& c : g_.conflicts()->first()) conflicted.insert(c.address);
    const auto& bytes = image.image();
    const auto& map = image.map();
    const std::size_t size = bytes.size();
    // Up to 2048 bytes the map has 16 bytes a row and shows every row, at most 128 of them. Larger
    // chips get 32 a row, and the rows with nothing seen are folded into notes.
    const std::size_t per_row = size > 2048 ? 32 : 16;
    const bool fold = size > 2048;  // only the rows the capture touched
    // The order of the tests is the priority: a conflict hides written, and written hides read.
    // Callers compare the returned pointers and not the text, so each class should keep its single
    // literal here; a mismatch would only open a needless new span.
    const auto cell_class = [&](std::size_t a) {
      return conflicted.count(static_cast<std::uint32_t>(a)) != 0  ? "c"
             : map[a] == static_cast<std::uint8_t>(Known::Written) ? "w"
             : map[a] == static_cast<std::uint8_t>(Known::Read)    ? "r"
                                                                   : "u";
    };
    out("<pre class=\"map\">");
    // Bytes in the current run of folded rows; the count goes back to 0 once its note is written.
    std::size_t skipped = 0;
    std::size_t rows = 0;
    std::string line;
    for (std::size_t row = 0; row < size; row += per_row) {
      // Only drawn rows count towards the limit, so folded gaps do not use it up. The test is made
      // on the first row after the last one drawn, which is the address the note gives.
      if (rows == kMaxMapRows) {
        out("<span class=\"u\">      ... the rest from " + hex(row, 5) +
            " not drawn: the image of i2c-capture eeprom holds it ...</span>\n");
        skipped = 0;
        break;
      }
      // The last row is shorter when the size is not a multiple of the row length.
      const std::size_t end = std::min(size, row + per_row);
      bool touched = false;
      for (std::size_t a = row; a < end; ++a) touched |= map[a] != 0;
      if (fold && !touched) {
        skipped += end - row;
        continue;
      }
      // The note for a gap waits until the next drawn row, so a run of folded rows gets one line:
      // two rows of 32 give "64 bytes not seen".
      if (skipped != 0) {
        out("<span class=\"u\">      ... " + num(skipped) + " bytes not seen ...</span>\n");
        skipped = 0;
      }
      ++rows;
      line = hex(row, 5) + " ";
      // The class of the span now open, null when there is none. Neighbouring bytes of one class
      // share a span, which keeps the markup far smaller than a span for each byte.
      const char* open = nullptr;
      for (std::size_t a = row; a < end; ++a) {
        const char* cls = cell_class(a);
        if (cls != open) {
          if (open != nullptr) line += "</span>";
          // The space between bytes comes before a new span, so it stays uncoloured where the
          // class changes. Within a run it falls inside the span, and the background goes on
          // unbroken.
          line += " <span class=\"";
          line += cls;
          line += "\">";
          open = cls;
        } else {
          line += ' ';
        }
        char cell[4];
        std::snprintf(cell, sizeof cell, "%02X", bytes[a]);
        line += cell;
      }
      if (open != nullptr) line += "</span>";
      // The same bytes as text, each printable ASCII character as itself, the others as dots, in
      // the hex cells' colours.
      line += "  |";
      // The hex part has closed its last span, so the text part must start with none open, or its
      // first byte would go out without a colour.
      open = nullptr;
      for (std::size_t a = row; a < end; ++a) {
        const char* cls = cell_class(a);
        if (cls != open) {
          if (open != nullptr) line += "</span>";
          line += "<span class=\"";
          line += cls;
          line += "\">";
          open = cls;
        }
        // Printable here is 0x20 to 0x7E, so every byte takes one place and the columns line up.
        // Escaping each character keeps bytes such as "<" from being read as markup.
        const char c = bytes[a] >= 0x20 && bytes[a] < 0x7f ? static_cast<char>(bytes[a]) : '.';
        line += html_escape(std::string_view(&c, 1));
      }
      if (open != nullptr) line += "</span>";
      line += "|";
      out(line + "\n");
    }
    // A gap that reaches the end of the chip has no later row to write its note, so it is written
    // here.
    if (skipped != 0)
      out("<span class=\"u\">      ... " + num(skipped) + " bytes not seen ...</span>\n");
    out("</pre>");
    if (!f_.conflicts.empty()) {
      out("<p>Conflicts: ");
      const auto& first = g_.conflicts()->first();
      for (std::size_t i = 0; i < first.size(); ++i) {
        out((i == 0 ? "" : ", ") + hex(first[i].address, 4) + " at " +
            figure_link(first[i].sample, rate_));
      }
      out("</p>");
    }
    out("</section>\n");
  }

  const ReportPage& page_;
  ReportGatherer& g_;
  const ReportFacts& f_;
  const std::function<void(std::string_view)>& sink_;
  double rate_;
  // Samples in a bit, never 0 once the constructor has run.
  std::uint64_t bit_;
  std::vector<TimingViolation> violations_;
  // Event samples that already have a figure; only figure() adds to it.
  std::set<std::uint64_t> drawn_;
};

}  // namespace

// The writer lives for this one call, and so need the arguments. The gatherer should have finished
// before it, as its results are read while the page is written. The sink is called many times, and
// the pieces make a page only when joined in order.
void write_report_page(const ReportPage& page, ReportGatherer& gathered,
                       const std::function<void(std::string_view)>& sink) {
  PageWriter(page, gathered, sink).write();
}

}  // namespace i2c::analysis
