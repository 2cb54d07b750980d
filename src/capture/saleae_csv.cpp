// Saleae Logic 2's CSV export of digital channels: a header "Time [s],<name>,...", then one row
// a change, its time in seconds and a cell of 0, 1 or X (no value yet: read as high) for each
// channel, at the sample rate the caller gives (the file has none). Refused: another header,
// analog cells, times that go back, a row with too few or too many cells, a file without rows.
#include <limits>
#include <string>
#include <vector>

#include "capture/byte_masks.h"
#include "capture/eight_digits.h"
#include "capture/line_levels.h"
#include "capture/readers.h"
#include "capture/sample_clock.h"
#include "capture/setting_error.h"
#include "capture/text_input.h"
#include "capture/text_values.h"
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

class CsvReader {
 public:
  CsvReader(const std::filesystem::path& input, const ReadOptions& options, CaptureWriter& out,
            const ReadProgress& progress)
      : options_(options), out_(out), in_(input, progress), clock_(options.samplerate) {}

  ReadSummary read() {
    ReadSummary summary;
    summary.samplerate = options_.samplerate;
    summary.lines = read_header();
    out_.begin(summary.samplerate, summary.lines);
    read_rows(summary.lines.scl.number + 1, summary.lines.sda.number + 1);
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
                    std::uint64_t& at) {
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

  // The rows after the first, read straight from the bytes held while they are as Logic 2
  // writes them, "-0.000988750,1,0": a time with a point, at most 19 digits, one 0, 1 or X a
  // cell, and a line end before the end of what is held. At any other row, or one that would
  // be refused, it stops at the row's start and leaves it to read_rows, which reads it and says
  // what is wrong. The zeros after what is held end every row, so no byte past them is read.
  void common_rows(LineLevels& levels, std::size_t scl_field, std::size_t sda_field,
                   std::uint64_t& sample, bool& only_x) {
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
    TextInput::Held held = in_.held();
    const char* p = held.at;
    std::uint64_t line = held.line;
    const SampleClock::Quick quick = clock_.quick_for(first_.exponent);
    for (;;) {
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
      if (*r == '\r') ++r;
      if (*r != '\n') break;
      std::uint64_t at;
      if (!quick_sample(t, quick, sample, at)) break;
      sample = at;
      only_x = row.only_x;
      levels.advance_to(sample);
      levels.set_scl(row.scl);
      levels.set_sda(row.sda);
      held.item_line = line++;
      p = r + 1;
    }
    held.at = p;
    held.line = line;
    in_.take(held);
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

  void read_rows(std::size_t scl_field, std::size_t sda_field) {
    LineLevels levels(out_, true, true);
    bool first_row = true;
    bool only_x = false;  // the last row has X in every cell: it marks the end
    std::uint64_t sample = 0;
    std::string_view line;
    for (;;) {
      if (!first_row) common_rows(levels, scl_field, sda_field, sample, only_x);
      if (!in_.next_line(line)) break;
      if (line.empty()) continue;
      Row row;
      Decimal t;
      if (quick_row(line, scl_field, sda_field, t, row)) {
        sample = row_sample(t, first_row, sample);
      } else {
        row = Row{};
        full_row(line, scl_field, sda_field, first_row, sample, row);
      }
      only_x = row.only_x;
      levels.advance_to(sample);
      levels.set_scl(row.scl);
      levels.set_sda(row.sda);
      first_row = false;
    }
    if (first_row) fail("the file has no rows below its header");
    levels.advance_to(only_x ? sample : sample + 1);
  }

  const ReadOptions& options_;
  CaptureWriter& out_;
  TextInput in_;
  SampleClock clock_;
  std::size_t fields_ = 0;
  Decimal first_;
};

}  // namespace

ReadSummary read_saleae_csv(const std::filesystem::path& input, const ReadOptions& options,
                            CaptureWriter& out, const ReadProgress& progress) {
  if (options.samplerate <= 0) {
    throw request_error(input.string(), "a Saleae CSV export gives no sample rate; give it with " +
                                            Wording(Setting::Samplerate));
  }
  return CsvReader(input, options, out, progress).read();
}

}  // namespace i2c::capture
