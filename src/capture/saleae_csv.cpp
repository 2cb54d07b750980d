// Saleae Logic 2's CSV export of digital channels: a header "Time [s],<name>,...", then one row
// a change, its time in seconds and a cell of 0, 1 or X (no value yet: read as high) for each
// channel, at the sample rate the caller gives (the file has none). Refused: another header,
// analog cells, times that go back, a row with too few or too many cells, a file without rows.
#include <limits>
#include <string>
#include <vector>

#include "capture/line_levels.h"
#include "capture/readers.h"
#include "capture/sample_clock.h"
#include "capture/setting_error.h"
#include "capture/text/byte_masks.h"
#include "capture/text/eight_digits.h"
#include "capture/text/piece_levels.h"
#include "capture/text/text_input.h"
#include "capture/text/text_pieces.h"
#include "capture/text/text_values.h"
#include "capture/wide_int.h"
#include "io/file_error.h"

namespace i2c::capture {
namespace {

using Wide = WideInt;

// A time as the file writes it, exactly: ±digits × 10^exponent seconds.
struct Decimal {
  bool negative = false;
  std::uint64_t digits = 0;
  int exponent = 0;
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// "-0.000125000", "12", "1.5e-06". Digits beyond the 19th significant one are dropped.
bool read_decimal(std::string_view text, Decimal& value) {
  value = Decimal{};
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) value.negative = text[i++] == '-';
  int significant = 0;
  bool any = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!is_digit(c)) break;
    any = true;
    if (significant < 19) {
      value.digits = value.digits * 10 + static_cast<unsigned>(c - '0');
      if (value.digits != 0) ++significant;
      if (point) --value.exponent;
    } else if (!point) {
      ++value.exponent;
    }
  }
  if (!any) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    int e = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
      if (e > 1000) return false;
      e = e * 10 + (text[i] - '0');
    }
    value.exponent += negative ? -e : e;
  }
  return i == text.size();
}

// digits × 10^by, or false past 2^126.
bool widened(std::uint64_t digits, int by, Wide& out) {
  out = digits;
  for (int i = 0; i < by; ++i) {
    if (out > (Wide{1} << 122)) return false;
    out *= 10;
  }
  return true;
}

class CsvReader final : PieceJoiner {
 public:
  CsvReader(io::InputFile& input, const ReadOptions& options, CaptureWriter& out,
            const ReadProgress& progress)
      : options_(options),
        out_(out),
        in_(input, progress),
        clock_(options.samplerate),
        levels_(out, true, true),
        at_once_(!options.channels_at_once.empty()),
        pieces_(options.pieces),
        wide_(out) {
    // Lines being picked are read by the full parser alone, which takes any number of them.
    if (at_once_) pieces_.quick = false;
  }

  ReadSummary read() {
    ReadSummary summary;
    summary.samplerate = options_.samplerate;
    summary.lines = read_header();
    out_.begin(summary.samplerate, summary.lines);
    scl_field_ = summary.lines.scl.number + 1;
    sda_field_ = summary.lines.sda.number + 1;
    read_rows();
    out_.finish();
    return summary;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw io::FileError(in_.name(), io::at_line(in_.line()), what);
  }

  // A header field without the white space around it and the quotes, if any, around that.
  static std::string_view unquoted(std::string_view s) {
    s = trim(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
  }

  static constexpr std::size_t kMostChannels = 16384;

  // "Time [s],<name>,<name>,...": the channels are numbered by their column after the time.
  ChosenLines read_header() {
    std::string_view line;
    if (!in_.next_line(line)) fail("the file is empty, where a header \"Time [s],...\" belongs");
    if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);  // a UTF-8 byte order mark
    std::vector<Channel> channels;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = line.find(',', start);
      const std::string_view field = unquoted(line.substr(start, comma - start));
      if (start == 0) {
        if (field != "Time [s]") {
          fail("the header starts with \"" + std::string(field) +
               "\", not \"Time [s]\": not a Saleae Logic 2 CSV export of digital channels");
        }
      } else {
        // A few MiB of memory whatever the header: Logic 2 records at most a few dozen lines.
        if (channels.size() == kMostChannels) {
          fail("the header names more than " + std::to_string(kMostChannels) + " channels");
        }
        channels.push_back({static_cast<unsigned>(channels.size()), std::string(field)});
      }
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    if (channels.empty()) fail("the header names no channel after \"Time [s]\"");
    fields_ = channels.size() + 1;
    if (at_once_) {
      const std::vector<unsigned>& at_once = options_.channels_at_once;
      field_bits_.assign(fields_, 0);
      for (std::size_t k = 0; k < at_once.size() && k < kMostLinesAtOnce; ++k) {
        if (at_once[k] < channels.size()) field_bits_[at_once[k] + 1] |= 1u << k;
      }
      const Channel& first = channels[std::min<std::size_t>(at_once[0], channels.size() - 1)];
      return {first, first};
    }
    return choose_lines(channels, options_.lines, in_.name());
  }

  // The sample of a row's time: its distance from the first row's time, at the rate.
  std::uint64_t sample_of(const Decimal& t) {
    constexpr std::uint64_t kSmall = std::uint64_t{1} << 62;
    if (t.exponent == first_.exponent && t.digits < kSmall && first_.digits < kSmall) {
      // Times written with the same number of decimals, as Logic 2 writes them all.
      const std::int64_t a = static_cast<std::int64_t>(t.digits);
      const std::int64_t b = static_cast<std::int64_t>(first_.digits);
      const std::int64_t distance = (t.negative ? -a : a) - (first_.negative ? -b : b);
      if (distance < 0) fail("the time comes before the first row's time");
      return clock_.sample_of(static_cast<std::uint64_t>(distance), t.exponent);
    }
    const int exponent = std::min(t.exponent, first_.exponent);
    Wide a = 0;
    Wide b = 0;
    if (!widened(t.digits, t.exponent - exponent, a) ||
        !widened(first_.digits, first_.exponent - exponent, b)) {
      fail("the time is too far from the first row's time");
    }
    Wide distance = (t.negative ? -a : a) - (first_.negative ? -b : b);
    if (distance < 0) fail("the time comes before the first row's time");
    int scale = exponent;
    while (distance > Wide{std::numeric_limits<std::uint64_t>::max()}) {
      distance /= 10;
      ++scale;
    }
    return clock_.sample_of(static_cast<std::uint64_t>(distance), scale);
  }

  // A row's line levels, and whether all its cells are X (the row that marks the end).
  struct Row {
    bool scl = true;
    bool sda = true;
    bool only_x = true;
    unsigned word = 0xffffu;  // of the lines read at once
  };

  // The sample of a row's time, checked against the row before.
  std::uint64_t row_sample(const Decimal& t, bool first_row, std::uint64_t before) {
    if (first_row) first_ = t;
    const std::uint64_t at = sample_of(t);
    if (at < before) fail("the time goes back from the row before");
    if (at > kMostSamples) fail(too_many_samples(options_.samplerate));
    return at;
  }

  // A row as Logic 2 writes them all, "-0.000988750,1,0": a time of at most 19 digits with an
  // optional sign and point, then one 0, 1 or X a cell, as many cells as the header has. Any
  // other row, well formed or not, is left to `full_row`.
  bool quick_row(std::string_view line, std::size_t scl_field, std::size_t sda_field, Decimal& t,
                 Row& row) const {
    const char* p = line.data();
    const char* const end = p + line.size();
    t = Decimal{};
    if (*p == '-' || *p == '+') t.negative = *p++ == '-';
    std::uint64_t digits = 0;
    int count = 0;
    for (; p != end && is_digit(*p); ++p, ++count) digits = digits * 10 + unsigned(*p - '0');
    int fraction = 0;
    if (p != end && *p == '.') {
      ++p;
      // Eight decimals at once.
      std::uint64_t eight;
      if (end - p >= 8 && eight_digits(p, eight)) {
        if (count > 11) return false;  // past 19 digits
        digits = digits * 100000000 + eight;
        count += 8;
        fraction = 8;
        p += 8;
      }
      for (; p != end && is_digit(*p); ++p, ++count, ++fraction) {
        digits = digits * 10 + unsigned(*p - '0');
      }
    }
    if (count == 0 || count > 19 || p == end || *p != ',') return false;
    t.digits = digits;
    t.exponent = -fraction;
    // The cells: one byte each, a comma between.
    std::size_t field = 1;
    for (++p; field < fields_; ++field, p += 2) {
      if (p == end) return false;
      const char c = *p;
      if (c != '0' && c != '1' && c != 'X') return false;
      if (p + 1 != end && p[1] != ',') return false;
      const bool high = c != '0';
      row.only_x = row.only_x && c == 'X';
      if (field == scl_field) row.scl = high;
      if (field == sda_field) row.sda = high;
    }
    return p == end + 1;  // past the last cell's end: no more fields
  }

  // The sample of a row's time after the first row, as row_sample gives it, when the time has
  // as many decimals as the first row's, comes at or after `before` and is in reach of the
  // clock's quick division for them; false otherwise.
  bool quick_sample(const Decimal& t, const SampleClock::Quick& quick, std::uint64_t before,
                    std::uint64_t& at) const {
    constexpr std::uint64_t kSmall = std::uint64_t{1} << 62;
    if (t.exponent != first_.exponent || t.digits >= kSmall || first_.digits >= kSmall) {
      return false;
    }
    const std::int64_t a = static_cast<std::int64_t>(t.digits);
    const std::int64_t b = static_cast<std::int64_t>(first_.digits);
    const std::int64_t distance = (t.negative ? -a : a) - (first_.negative ? -b : b);
    if (distance < 0 || !quick.covers(static_cast<std::uint64_t>(distance))) return false;
    at = quick.sample_of(static_cast<std::uint64_t>(distance));
    return at >= before && at <= kMostSamples;
  }

  // Where the quick loop over the rows stands.
  struct RowScan {
    TextInput::Held place;       // of the bytes held, or of a piece
    std::uint64_t sample;        // of the last row
    bool only_x;                 // of the last row
    bool any;                    // a row has been read
    std::uint64_t first_sample;  // of the first row read while `any` was false
  };

  // The rows after the first, read straight from the bytes while they are as Logic 2 writes
  // them, "-0.000988750,1,0": a time with a point, at most 19 digits, one 0, 1 or X a cell, and
  // a line end before `end`. At any other row, or one that would be refused, it stops at the
  // row's start and leaves it to read_until, which reads it and says what is wrong. The zeros
  // after what a buffer holds end every row, so no byte past them is read; the bytes from `end`
  // on are those or the next piece's.
  template <typename Levels>
  void scan_rows(RowScan& scan, Levels& levels, const SampleClock::Quick& quick) const {
    static constexpr std::uint64_t kPowers[] = {1,
                                                10,
                                                100,
                                                1000,
                                                10000,
                                                100000,
                                                1000000,
                                                10000000,
                                                100000000,
                                                1000000000,
                                                10000000000,
                                                100000000000,
                                                1000000000000,
                                                10000000000000,
                                                100000000000000,
                                                1000000000000000,
                                                10000000000000000};
    const char* p = scan.place.at;
    const char* const end = scan.place.end;
    std::uint64_t line = scan.place.line;
    const std::size_t scl_field = scl_field_;
    const std::size_t sda_field = sda_field_;
    for (;;) {
      if (p >= end || levels.full()) break;
      if (*p == '\n') {  // an empty line, which counts
        ++p;
        ++line;
        continue;
      }
      Decimal t;
      const char* q = p;
      if (*q == '-' || *q == '+') t.negative = *q++ == '-';
      const unsigned whole = run_of(digit_mask(q));
      if (whole == 0 || whole == 16 || q[whole] != '.') break;
      const char* const decimals = q + whole + 1;
      const unsigned fraction = run_of(digit_mask(decimals));
      if (fraction == 16 || whole + fraction > 19) break;
      if (whole + fraction <= 15) {
        t.digits = digits_around_point(q, whole, fraction);
      } else {
        t.digits = digits_value(q, whole) * kPowers[fraction] + digits_value(decimals, fraction);
      }
      t.exponent = -static_cast<int>(fraction);
      Row row;
      const char* r = decimals + fraction;
      std::size_t field = 1;
      for (; field < fields_ && r[0] == ',' && (r[1] == '0' || r[1] == '1' || r[1] == 'X');
           ++field, r += 2) {
        const bool high = r[1] != '0';
        row.only_x = row.only_x && r[1] == 'X';
        if (field == scl_field) row.scl = high;
        if (field == sda_field) row.sda = high;
      }
      if (field != fields_) break;
      // The line end: LF, CR LF or CR alone; a CR at `end` is left to next_line, which reads
      // the byte after it.
      if (*r == '\r' && r + 1 < end) {
        r += r[1] == '\n' ? 1 : 0;
      } else if (*r != '\n') {
        break;
      }
      std::uint64_t at;
      if (!quick_sample(t, quick, scan.sample, at)) break;
      scan.first_sample = scan.any ? scan.first_sample : at;
      scan.any = true;
      scan.sample = at;
      scan.only_x = row.only_x;
      levels.advance_to(at);
      levels.set_scl(row.scl);
      levels.set_sda(row.sda);
      scan.place.item_line = line++;
      p = r + 1;
    }
    scan.place.at = p;
    scan.place.line = line;
  }

  // The quick loop over what the input holds, up to the offset `limit`.
  void common_rows(std::uint64_t limit) {
    if (!pieces_.quick) return;
    RowScan scan{in_.held(limit), sample_, only_x_, true, 0};
    scan_rows(scan, levels_, clock_.quick_for(first_.exponent));
    sample_ = scan.sample;
    only_x_ = scan.only_x;
    in_.take(scan.place);
  }

  // A worker's scan of a piece, with the quick loop, from a state not known yet.
  void scan_piece(const char* begin, const char* end, const SampleClock::Quick& quick,
                  PieceScan& piece) const {
    PieceLevels levels(piece.samples);
    RowScan scan{{begin, end, 0, PieceScan::kNoItem}, 0, false, false, 0};
    scan_rows(scan, levels, quick);
    piece.stopped_at(begin, scan.place, levels.levels());
    piece.timed = scan.any;
    piece.first = scan.first_sample;
    piece.last = scan.sample;
    piece.flag = scan.only_x;
  }

  bool join(PieceScan& piece) override {
    if (piece.timed && piece.first < sample_) return false;  // said by read_until
    piece.samples.join(levels_, piece.levels);
    if (piece.timed) {
      sample_ = piece.last;
      only_x_ = piece.flag;
    }
    return true;
  }

  // Any row, with its errors said in the order of its cells.
  void full_row(std::string_view line, std::size_t scl_field, std::size_t sda_field, bool first_row,
                std::uint64_t& sample, Row& row) {
    std::size_t field = 0;
    std::size_t start = 0;
    for (;;) {
      // Cells are short: a loop beats a call to find each comma.
      std::size_t comma = start;
      while (comma < line.size() && line[comma] != ',') ++comma;
      const std::string_view cell = line.substr(start, comma - start);
      if (field == 0) {
        Decimal t;
        if (!read_decimal(cell, t)) fail(io::in_quotes(cell) + " is not a time");
        sample = row_sample(t, first_row, sample);
      } else if (field < fields_) {
        if (cell.size() != 1 || (cell[0] != '0' && cell[0] != '1' && cell[0] != 'X')) {
          fail("the cell \"" + std::string(cell) + "\" in column " + std::to_string(field + 1) +
               " is not 0, 1 or X");
        }
        const bool high = cell[0] != '0';  // X, no data, reads as the released bus
        row.only_x = row.only_x && cell[0] == 'X';
        if (field == scl_field) row.scl = high;
        if (field == sda_field) row.sda = high;
        if (at_once_)
          row.word = high ? row.word | field_bits_[field] : row.word & ~field_bits_[field];
      }
      ++field;
      if (comma == line.size()) break;
      start = comma + 1;
    }
    if (field != fields_) {
      fail("a row of " + std::to_string(field) + " fields, where the header has " +
           std::to_string(fields_));
    }
  }

  // One row read by the full loop, the first or one the quick loop left.
  void read_row(std::string_view line, bool first_row) {
    Row row;
    Decimal t;
    if (pieces_.quick && quick_row(line, scl_field_, sda_field_, t, row)) {
      sample_ = row_sample(t, first_row, sample_);
    } else {
      row = Row{};
      full_row(line, scl_field_, sda_field_, first_row, sample_, row);
    }
    only_x_ = row.only_x;
    if (at_once_) {
      wide_.advance_to(sample_);
      wide_.set_word(row.word);
      return;
    }
    levels_.advance_to(sample_);
    levels_.set_scl(row.scl);
    levels_.set_sda(row.sda);
  }

  void read_rows() {
    // The first row, from whose time every other is measured.
    std::string_view line;
    do {
      if (!in_.next_line(line)) fail("the file has no rows below its header");
    } while (line.empty());
    read_row(line, true);
    const SampleClock::Quick quick = clock_.quick_for(first_.exponent);
    TextPieces::read(in_, pieces_, *this,
                     [this, quick](const char* begin, const char* end, PieceScan& scan) {
                       scan_piece(begin, end, quick, scan);
                     });
    if (at_once_) {
      wide_.advance_to(only_x_ ? sample_ : sample_ + 1);
    } else {
      levels_.advance_to(only_x_ ? sample_ : sample_ + 1);
    }
  }

  bool read_until(TextPieces* pieces) override {
    std::string_view line;
    for (;;) {
      std::uint64_t limit = TextPieces::kNoLimit;
      if (pieces != nullptr) {
        while ((limit = pieces->limit()) < in_.offset()) pieces->pass();
      }
      if (in_.offset() >= limit) return true;
      common_rows(limit);
      if (in_.offset() >= limit) return true;
      if (!in_.next_line(line)) return false;
      if (!line.empty()) read_row(line, false);
    }
  }

  const ReadOptions& options_;
  CaptureWriter& out_;
  TextInput in_;
  SampleClock clock_;
  LineLevels levels_;
  std::size_t fields_ = 0;
  std::size_t scl_field_ = 0;
  std::size_t sda_field_ = 0;
  const bool at_once_;                // ReadOptions::channels_at_once
  TextPieceOptions pieces_;           // without the quick loops when at once
  std::vector<unsigned> field_bits_;  // when at once: the bits each field sets
  WideLevels wide_;
  Decimal first_;
  std::uint64_t sample_ = 0;  // of the last row
  bool only_x_ = false;       // the last row has X in every cell: it marks the end
};

}  // namespace

ReadSummary read_saleae_csv(const Source& input, const ReadOptions& options, CaptureWriter& out,
                            const ReadProgress& progress) {
  if (options.samplerate <= 0) {
    throw request_error(input.text(), "a Saleae CSV export gives no sample rate; give it with " +
                                          Wording(Setting::Samplerate));
  }
  return CsvReader(input.opened(), options, out, progress).read();
}

}  // namespace i2c::capture
