// Value change dumps (IEEE 1364): the lines are scalar wires, or bits of vector variables, chosen
// by name; x and z read as high (a released bus). Without a sample rate each timescale unit is a
// sample. Refused: real, realtime and string variables as lines, time stamps that go back, values
// that name no variable, a file cut inside its definitions or without a time stamp.
#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <unordered_set>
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
#include "io/file_error.h"

namespace i2c::capture {
namespace {

// Without a sample rate each timescale unit is a sample, and a capture beyond this is refused:
// a fine timescale over a long run would make a huge file of identical samples.
constexpr std::uint64_t kUnitSampleLimit = std::uint64_t{1} << 31;

// Bounds on the header, so that memory stays small whatever the file: "1 ns" or "1ns"; type,
// width, identifier, name and a range in up to three words ("[7", ":", "0]"); and variables by
// the memory they take, not by their count: a simulator's dump of a whole design declares a
// hundred thousand and more.
constexpr std::size_t kTimescaleWords = 2;
constexpr std::size_t kVariableWords = 7;
constexpr std::size_t kMostDeclarationBytes = std::size_t{64} << 20;
// A name is kept whole up to kNameHead + kNameTail bytes. Of a longer one only its first bytes
// (for messages) and its last (a name ending in SCL is guessed to be SCL) are kept, with its
// length and hash to match a name given on the command line: a header of a few long names
// costs no memory.
constexpr std::size_t kNameHead = 240;
constexpr std::size_t kNameTail = 16;

// FNV-1a of the name in upper case, as names are matched in any case.
std::uint64_t name_hash(std::string_view name) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : name) {
    h ^= static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
    h *= 1099511628211ull;
  }
  return h;
}

struct Variable {
  std::string type;
  unsigned width = 1;
  std::string id;
  std::string reference;  // the name without a range; of a long one, its first and last bytes
  std::size_t reference_bytes = 0;   // of the whole name
  std::uint64_t reference_hash = 0;  // name_hash of the whole name
  std::string range;                 // "[7:0]", "[3]" or empty, as declared
  std::int64_t msb = 0;              // the index of the leftmost bit of a value
  std::int64_t lsb = 0;              // of the rightmost
};

struct Definitions {
  int exponent = -9;  // one timescale unit is 10^exponent s; 1 ns when the file gives none
  std::string timescale = "1 ns";
  std::deque<Variable> variables;  // no copy of them all as they grow
  std::size_t declared_bytes = 0;  // what the variables take, their texts included
};

// One bus line as the value changes give it: the variable's identifier and the bit of its value,
// counted from the right.
struct Line {
  std::string id;
  bool scalar = true;
  unsigned bit = 0;
};

// An identifier against a line's: most are a byte or two, so the first byte settles most, without
// a call.
bool same_id(std::string_view id, const std::string& line) {
  return id.size() == line.size() && id[0] == line[0] &&
         (id.size() == 1 || std::memcmp(id.data() + 1, line.data() + 1, id.size() - 1) == 0);
}

template <typename Number>
bool read_number(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// A time stamp's digits, as read_number reads them, eight at a time: a VCD is mostly time
// stamps of ten digits or so.
bool read_time(std::string_view text, std::uint64_t& value) {
  constexpr std::size_t kMostDigits = 19;  // below 2^64 whatever they are
  if (text.empty() || text.size() > kMostDigits) return read_number(text, value);
  std::uint64_t v = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t eight;
    if (!eight_digits(text.data() + i, eight)) return false;
    v = v * 100000000 + eight;
  }
  for (; i < text.size(); ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
    if (digit > 9) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

class VcdReader final : PieceJoiner {
 public:
  VcdReader(io::InputFile& input, const ReadOptions& options, CaptureWriter& out,
            const ReadProgress& progress)
      : options_(options),
        out_(out),
        in_(input, progress),
        levels_(out, true, true),  // a line given no value starts high
        clock_(options.samplerate > 0 ? options.samplerate : 1),
        at_once_(!options.channels_at_once.empty()),
        pieces_(options.pieces),
        wide_(out) {
    // Lines being picked are read by the full parser alone, which takes any number of them.
    if (at_once_) pieces_.quick = false;
  }

  ReadSummary read() {
    read_definitions();
    ReadSummary summary;
    summary.lines = choose();
    if (options_.samplerate <= 0) {
      // Refused before any sample is written when the end of the file shows it.
      const TimeStamp last = last_time_stamp();
      if (last.time > kUnitSampleLimit) {
        throw input_error(in_.name(), io::at_byte(last.offset),
                          "the last time stamp, #" + std::to_string(last.time) + ", " +
                              past_unit_limit(last.time));
      }
    }
    summary.samplerate =
        options_.samplerate > 0 ? options_.samplerate : std::pow(10.0, -defs_.exponent);
    out_.begin(summary.samplerate, summary.lines);
    read_changes();
    out_.finish();
    return summary;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw io::FileError(in_.name(), io::at_line(in_.line()), what);
  }
  [[noreturn]] void fail_naming(const Wording& what) const {
    throw input_error(in_.name(), io::at_line(in_.line()), what);
  }

  // The words of a block up to its $end, which the block's keyword opened: at most `most` of
  // them, so a block that never ends cannot fill memory.
  std::vector<std::string> block(const std::string& keyword, std::size_t most) {
    const std::uint64_t opened = in_.line();
    std::vector<std::string> words;
    for (;;) {
      const std::string_view word = in_.next_word();
      if (word.empty()) {
        throw io::FileError(in_.name(), io::at_line(opened), std::string(keyword) + " has no $end");
      }
      if (word == "$end") return words;
      if (words.size() == most) {
        throw io::FileError(in_.name(), io::at_line(opened),
                            std::string(keyword) + " has more than " + std::to_string(most) +
                                " words before its $end");
      }
      words.emplace_back(word);
    }
  }

  // The keyword is a copy: reading on may move the bytes of the word it came from.
  void skip_block(const std::string& keyword) {
    const std::uint64_t opened = in_.line();
    for (;;) {
      const std::string_view word = in_.next_word();
      if (word.empty()) {
        throw io::FileError(in_.name(), io::at_line(opened), std::string(keyword) + " has no $end");
      }
      if (word == "$end") return;
    }
  }

  void read_definitions() {
    for (;;) {
      const std::string keyword(in_.next_word());
      if (keyword.empty()) fail("the file ends before $enddefinitions");
      if (keyword == "$enddefinitions") {
        skip_block(keyword);
        return;
      }
      if (keyword == "$timescale") {
        read_timescale(block(keyword, kTimescaleWords));
      } else if (keyword == "$var") {
        read_variable(block(keyword, kVariableWords));
      } else if (keyword[0] == '$') {
        skip_block(keyword);  // $comment, $date, $version, $scope, $upscope and others
      } else {
        fail(io::in_quotes(keyword) + " before $enddefinitions, where a $ keyword belongs");
      }
    }
  }

  // "1 ns" or "1ns": 1, 10 or 100 of s, ms, us, ns, ps or fs.
  void read_timescale(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += w;
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
      ++digits;
    }
    const std::string number = text.substr(0, digits);
    const std::string unit = text.substr(digits);
    static const std::pair<const char*, int> kUnits[] = {{"s", 0},   {"ms", -3},  {"us", -6},
                                                         {"ns", -9}, {"ps", -12}, {"fs", -15}};
    const int magnitude = number == "1" ? 0 : number == "10" ? 1 : number == "100" ? 2 : -1;
    const auto found = std::find_if(std::begin(kUnits), std::end(kUnits),
                                    [&](const auto& u) { return unit == u.first; });
    if (magnitude < 0 || found == std::end(kUnits)) {
      fail("$timescale \"" + text + "\" is not 1, 10 or 100 of s, ms, us, ns, ps or fs");
    }
    defs_.exponent = found->second + magnitude;
    defs_.timescale = number + " " + unit;
  }

  // type, width, identifier, name and perhaps a range, "[7:0]" or "[3]", apart or joined.
  void read_variable(const std::vector<std::string>& words) {
    if (words.size() < 4) fail("$var needs a type, a width, an identifier and a name");
    Variable v;
    v.type = words[0];
    if (!read_number(words[1], v.width) || v.width == 0) {
      fail("$var " + words[3] + ": the width \"" + words[1] + "\" is not a number above 0");
    }
    v.id = words[2];
    v.reference = words[3];
    for (std::size_t i = 4; i < words.size(); ++i) v.range += words[i];
    if (const auto bracket = v.reference.find('['); bracket != std::string::npos && bracket > 0) {
      v.range = v.reference.substr(bracket) + v.range;
      v.reference.erase(bracket);
    }
    v.reference_bytes = v.reference.size();
    v.reference_hash = name_hash(v.reference);
    if (v.reference.size() > kNameHead + kNameTail) {
      v.reference.erase(kNameHead, v.reference.size() - kNameHead - kNameTail);
      v.reference.shrink_to_fit();
    }
    v.msb = static_cast<std::int64_t>(v.width) - 1;
    v.lsb = 0;
    if (!v.range.empty() && v.range.front() == '[' && v.range.back() == ']') {
      const std::string inside = v.range.substr(1, v.range.size() - 2);
      const auto colon = inside.find(':');
      const std::string_view first = std::string_view(inside).substr(0, colon);
      const std::string_view second =
          colon == std::string::npos ? first : std::string_view(inside).substr(colon + 1);
      std::int64_t left = 0;
      std::int64_t right = 0;
      if (read_number(first, left) && read_number(second, right)) {
        // The distance of the two ends, taken unsigned: their difference may not fit in a signed
        // integer of their width.
        const auto l = static_cast<std::uint64_t>(left);
        const auto r = static_cast<std::uint64_t>(right);
        const std::uint64_t span = left >= right ? l - r : r - l;
        if (span != v.width - 1) {
          fail("$var " + v.reference + ": the range " + v.range + " is not " +
               std::to_string(v.width) + (v.width == 1 ? " bit" : " bits") + " wide, as declared");
        }
        v.msb = left;
        v.lsb = right;
      }
    }
    defs_.declared_bytes +=
        sizeof(Variable) + v.type.size() + v.id.size() + v.reference.size() + v.range.size();
    if (defs_.declared_bytes > kMostDeclarationBytes) {
      fail("the " + std::to_string(defs_.variables.size() + 1) +
           " variables declared so far take more than " +
           std::to_string(kMostDeclarationBytes >> 20) + " MiB to hold");
    }
    defs_.variables.push_back(std::move(v));
  }

  // Whether the variable's name is `name`, given in upper case.
  static bool named(const Variable& v, std::string_view name) {
    if (v.reference_bytes != name.size()) return false;
    if (v.reference_bytes == v.reference.size()) return upper(v.reference) == name;
    return v.reference_hash == name_hash(name) &&
           upper(std::string_view(v.reference).substr(0, kNameHead)) == name.substr(0, kNameHead);
  }

  // A name given on the command line that only a long name, kept in part, can be: the number of
  // the one channel it names, or the part kept of it when it names several, for choose_lines to
  // say so.
  void long_name(std::optional<std::string>& asked, const std::vector<Channel>& channels) const {
    if (!asked || asked->size() <= kNameHead + kNameTail) return;
    const std::string name = upper(*asked);
    const Channel* found = nullptr;
    int matches = 0;
    for (const Channel& c : channels) {
      const Variable& v = defs_.variables[c.number];
      if (v.reference_bytes == v.reference.size() || !named(v, name)) continue;
      found = &c;
      ++matches;
    }
    if (matches == 1) {
      asked = std::to_string(found->number);
    } else if (matches > 1) {
      asked = asked->substr(0, kNameHead) + asked->substr(asked->size() - kNameTail);
    }
  }

  // As the channel list shows a variable: its name, with the range when it has several bits or
  // is one bit of a wider vector.
  static std::string shown_name(const Variable& v) {
    if (v.width == 1 && (v.range.empty() || (v.msb == 0 && v.lsb == 0))) return v.reference;
    return v.reference + v.range;
  }

  // "name[k]" for bit k of a variable, as its declared range counts them: the variable's number
  // and the bit counted from the right; -1 when the text is no such name.
  std::pair<long, long> bit_named(const std::string& text, const std::vector<Channel>& channels) {
    const auto open = text.find('[');
    std::int64_t index = 0;
    if (open == std::string::npos || open == 0 || text.back() != ']' ||
        !read_number(std::string_view(text).substr(open + 1, text.size() - open - 2), index)) {
      return {-1, -1};
    }
    for (const Channel& c : channels) {
      if (upper(c.name) == upper(text)) return {-1, -1};  // the name itself: choose_lines finds it
    }
    const std::string base = upper(text.substr(0, open));
    std::pair<long, long> found{-1, -1};
    int matches = 0;
    for (std::size_t i = 0; i < defs_.variables.size(); ++i) {
      const Variable& v = defs_.variables[i];
      if (!named(v, base) || index < std::min(v.msb, v.lsb) || index > std::max(v.msb, v.lsb)) {
        continue;
      }
      ++matches;
      found = {static_cast<long>(i),
               static_cast<long>(v.msb >= v.lsb ? index - v.lsb : v.lsb - index)};
    }
    return matches == 1 ? found : std::pair<long, long>{-1, -1};
  }

  ChosenLines choose() {
    const auto& vars = defs_.variables;
    std::vector<Channel> channels;
    // A signal seen in several scopes is one variable declared again with its identifier. The
    // variables are told apart by their number, so that no key copies their texts.
    const auto hash = [&vars](std::size_t i) {
      return std::hash<std::string>{}(vars[i].id) ^ vars[i].reference_hash;
    };
    const auto same = [&vars](std::size_t a, std::size_t b) {
      const Variable& x = vars[a];
      const Variable& y = vars[b];
      return x.id == y.id && x.reference_bytes == y.reference_bytes &&
             x.reference_hash == y.reference_hash && equals_ignoring_case(x.reference, y.reference);
    };
    std::unordered_set<std::size_t, decltype(hash), decltype(same)> seen(vars.size(), hash, same);
    channels.reserve(vars.size());
    for (std::size_t i = 0; i < vars.size(); ++i) {
      if (seen.insert(i).second) {
        channels.push_back({static_cast<unsigned>(i), shown_name(vars[i])});
      }
    }
    if (at_once_) return choose_at_once(channels);
    vector_named(options_.lines.scl, Setting::Scl, channels);
    vector_named(options_.lines.sda, Setting::Sda, channels);
    LineChoice choice = options_.lines;
    long_name(choice.scl, channels);
    long_name(choice.sda, channels);
    std::pair<long, long> scl_bit{-1, -1};
    std::pair<long, long> sda_bit{-1, -1};
    if (choice.scl) scl_bit = bit_named(*choice.scl, channels);
    if (choice.sda) sda_bit = bit_named(*choice.sda, channels);
    if (scl_bit.first >= 0) choice.scl = std::to_string(scl_bit.first);
    if (sda_bit.first >= 0) choice.sda = std::to_string(sda_bit.first);

    ChosenLines chosen;
    if (scl_bit.first >= 0 && scl_bit.first == sda_bit.first && scl_bit.second != sda_bit.second) {
      // Two bits of one vector: one variable, yet two lines.
      const auto number = static_cast<unsigned>(scl_bit.first);
      chosen = {{number, *options_.lines.scl}, {number, *options_.lines.sda}};
    } else {
      chosen = choose_lines(channels, choice, in_.name());
    }
    scl_ = line_of(chosen.scl, scl_bit, Setting::Scl, options_.lines.scl);
    sda_ = line_of(chosen.sda, sda_bit, Setting::Sda, options_.lines.sda);
    if (scl_.scalar) scl_key_ = id_key(scl_.id.data(), scl_.id.size());
    if (sda_.scalar) sda_key_ = id_key(sda_.id.data(), sda_.id.size());
    return chosen;
  }

  // The variables read at once (ReadOptions::channels_at_once), by number: a vector or a variable
  // of no levels is no line, and reads high throughout.
  ChosenLines choose_at_once(const std::vector<Channel>& channels) {
    const std::vector<unsigned>& at_once = options_.channels_at_once;
    for (std::size_t k = 0; k < at_once.size() && k < kMostLinesAtOnce; ++k) {
      if (at_once[k] >= defs_.variables.size()) continue;
      const Variable& v = defs_.variables[at_once[k]];
      if (v.width != 1 || v.type == "real" || v.type == "realtime" || v.type == "string") continue;
      at_once_lines_.push_back({v.id, 1u << k});
    }
    for (const Channel& c : channels) {
      if (c.number == at_once.front()) return {c, c};
    }
    return {channels.front(), channels.front()};
  }

  [[noreturn]] void not_a_line(const Wording& said, const Variable& v) const {
    throw input_error(in_.name(), "",
                      said + ": a vector of " + std::to_string(v.width) + " bits; choose one as " +
                          v.reference + "[k]");
  }

  // A vector named without a bit, which the channel list shows with its range.
  void vector_named(const std::optional<std::string>& asked, Setting line,
                    const std::vector<Channel>& channels) const {
    if (!asked) return;
    const std::string name = upper(*asked);
    for (const Channel& c : channels) {
      if (upper(c.name) == name) return;
    }
    for (const Variable& v : defs_.variables) {
      if (v.width > 1 && named(v, name)) not_a_line(line + (" " + *asked), v);
    }
  }

  Line line_of(Channel& channel, std::pair<long, long> bit, Setting setting,
               const std::optional<std::string>& asked) {
    const Variable& v = defs_.variables[channel.number];
    const Wording said = setting + (" " + (asked ? *asked : channel.name));
    if (v.type == "real" || v.type == "realtime" || v.type == "string") {
      throw input_error(in_.name(), "", said + ": a " + v.type + " variable, not a line");
    }
    Line line;
    line.id = v.id;
    if (bit.first >= 0) {
      line.scalar = v.width == 1;
      line.bit = static_cast<unsigned>(bit.second);
      if (v.width > 1) channel.name = *asked;
    } else if (v.width > 1) {
      not_a_line(said, v);
    }
    return line;
  }

  // The level of one bit of a vector's value ("b0110"); a value shorter than the vector is
  // widened on the left, by x or z when it starts with one, by 0 otherwise.
  static bool bit_level(std::string_view value, unsigned bit) {
    char c;
    if (bit < value.size()) {
      c = value[value.size() - 1 - bit];
    } else {
      c = value[0];
      if (c != 'x' && c != 'X' && c != 'z' && c != 'Z') c = '0';
    }
    return c != '0';  // x and z read as high: the released bus
  }

  void read_changes() {
    const SampleClock::Quick quick = clock_.quick_for(defs_.exponent);
    TextPieces::read(in_, pieces_, *this,
                     [this, quick](const char* begin, const char* end, PieceScan& scan) {
                       scan_piece(begin, end, quick, scan);
                     });
    if (!timed_) fail("the file has no time stamp: no samples to convert");
  }

  bool join(PieceScan& piece) override {
    if (piece.timed && timed_ && piece.first < time_) return false;  // said by read_until
    piece.samples.join(levels_, piece.levels);
    if (piece.timed) {
      timed_ = true;
      time_ = piece.last;
    }
    return true;
  }

  bool read_until(TextPieces* pieces) override {
    const bool resampled = options_.samplerate > 0;
    for (;;) {
      std::uint64_t limit = TextPieces::kNoLimit;
      if (pieces != nullptr) {
        // An item that crossed a piece's start (a block, a vector value with its identifier on
        // the next line) leaves that piece to this loop.
        while ((limit = pieces->limit()) < in_.offset()) pieces->pass();
      }
      if (in_.skip_space(limit)) return true;
      const std::uint64_t before = in_.offset();
      common_changes(limit);
      if (in_.offset() != before) continue;
      const std::string_view word = in_.next_word();
      if (word.empty()) return false;
      switch (word[0]) {
        case '#': {
          std::uint64_t t = 0;
          if (!read_time(word.substr(1), t)) {
            fail(io::in_quotes(word) + " is not a time stamp");
          }
          if (timed_ && t < time_) {
            fail("time " + std::to_string(t) + " comes after time " + std::to_string(time_) +
                 ": time stamps must not go back");
          }
          if (!resampled && t > kUnitSampleLimit) {
            fail_naming("time " + std::to_string(t) + " " +
                        past_unit_limit(std::max(t, last_time_stamp().time)));
          }
          timed_ = true;
          time_ = t;
          const std::uint64_t sample = resampled ? clock_.sample_of(t, defs_.exponent) : t;
          if (sample > kMostSamples) fail(too_many_samples(options_.samplerate));
          if (at_once_) {
            wide_.advance_to(sample);
          } else {
            levels_.advance_to(sample);
          }
          break;
        }
        case '0':
        case '1':
        case 'x':
        case 'X':
        case 'z':
        case 'Z': {
          const std::string_view id = word.substr(1);
          if (id.empty()) fail("the value \"" + std::string(word) + "\" names no variable");
          const bool high = word[0] != '0';
          for (const WideLine& line : at_once_lines_) {
            if (same_id(id, line.id)) wide_.set(line.bit, high);
          }
          if (scl_.scalar && same_id(id, scl_.id)) levels_.set_scl(high);
          if (sda_.scalar && same_id(id, sda_.id)) levels_.set_sda(high);
          break;
        }
        case 'b':
        case 'B': {
          const std::string_view value = word.substr(1);
          if (value.empty()) fail("the vector value \"b\" has no bits");
          // Taken before the identifier is read: reading it may move the value.
          const bool scl_high = bit_level(value, scl_.bit);
          const bool sda_high = bit_level(value, sda_.bit);
          const std::string_view id = in_.next_word();
          if (id.empty()) fail("the file ends before the vector value's identifier");
          if (same_id(id, scl_.id)) levels_.set_scl(scl_high);
          if (same_id(id, sda_.id)) levels_.set_sda(sda_high);
          break;
        }
        case 'r':
        case 'R':
          if (in_.next_word().empty()) fail("the file ends before the real value's identifier");
          break;
        case '$':
          if (word == "$comment") {
            skip_block("$comment");
          } else if (word != "$dumpvars" && word != "$dumpall" && word != "$dumpon" &&
                     word != "$dumpoff" && word != "$end") {
            skip_block(std::string(word));
          }
          break;
        default:
          fail(io::in_quotes(word) + " is neither a time stamp nor a value change");
      }
    }
  }

  // An identifier of up to eight bytes as one word, zeros after it; 0 for a longer one or none.
  // Identifiers have no zero bytes, so equal words are equal identifiers.
  static std::uint64_t id_key(const char* id, std::size_t size) {
    if (size == 0 || size > 8) return 0;
    std::uint64_t key = 0;
    std::memcpy(&key, id, size);
    return key;
  }

  // Where the quick loop over the words stands.
  struct ChangeScan {
    TextInput::Held place;  // of the bytes held, or of a piece
    bool timed;
    std::uint64_t time;
    std::uint64_t first_time;  // of the first time stamp the loop read while `timed` was false
  };

  // The words of most of a dump, read straight from the bytes: time stamps of up to 14 digits
  // and changes of a scalar with an identifier of up to 8 bytes, each ended by a space before
  // `end`. At any other word, one that would be refused or a time past the clock's quick
  // division, it stops at the word's start and leaves it to read_until, which reads it (and
  // says what is wrong). The bytes from `end` on are zeros or the next piece's.
  template <typename Levels>
  void scan_changes(ChangeScan& scan, Levels& levels, const SampleClock::Quick& quick) const {
    const char* p = scan.place.at;
    const char* const end = scan.place.end;
    std::uint64_t line = scan.place.line;
    const bool resampled = options_.samplerate > 0;
    // In locals, which the writer's stores (of bytes, that may alias anything) leave alone.
    const std::uint64_t scl_key = scl_key_;
    const std::uint64_t sda_key = sda_key_;
    bool timed = scan.timed;
    std::uint64_t time = scan.time;
    std::uint64_t first_time = scan.first_time;
    if (p < end) {
      for (;;) {
        if (levels.full()) break;
        auto c = static_cast<unsigned char>(*p);
        if (c == '\n') {  // the usual one between words
          ++line;
          c = static_cast<unsigned char>(*++p);
        }
        while (c <= ' ') {
          if (p == end) break;
          line += c == '\n';
          c = static_cast<unsigned char>(*++p);
        }
        if (p == end) break;
        // The word's size, when it ends within the sixteen bytes; more is no common word.
        const unsigned size = static_cast<unsigned>(std::countr_zero(space_mask(p) | 0x10000u));
        if (size == 0 || size == 16 || p + size == end) break;
        if (c == '#') {
          const unsigned digits = run_of(digit_mask(p + 1));
          if (digits == 0 || digits + 1 != size) break;  // a "#" alone is no time stamp
          const std::uint64_t t = digits_value(p + 1, digits);
          if ((timed && t < time) || (!resampled && t > kUnitSampleLimit)) break;
          if (resampled && !quick.covers(t)) break;
          const std::uint64_t sample = resampled ? quick.sample_of(t) : t;
          if (sample > kMostSamples) break;
          first_time = timed ? first_time : t;
          timed = true;
          time = t;
          levels.advance_to(sample);
        } else if (c == '0' || c == '1' || c == 'x' || c == 'X' || c == 'z' || c == 'Z') {
          if (size < 2 || size > 9) break;
          std::uint64_t id;
          std::memcpy(&id, p + 1, 8);
          id &= ~std::uint64_t{0} >> (8 * (9 - size));
          levels.change(id == scl_key, id == sda_key, c != '0');
        } else {
          break;
        }
        scan.place.item_line = line;
        p += size;
      }
    }
    scan.place.at = p;
    scan.place.line = line;
    scan.timed = timed;
    scan.time = time;
    scan.first_time = first_time;
  }

  // The quick loop over what the input holds, up to the offset `limit`.
  void common_changes(std::uint64_t limit) {
    if (!pieces_.quick) return;
    ChangeScan scan{in_.held(limit), timed_, time_, 0};
    scan_changes(scan, levels_, clock_.quick_for(defs_.exponent));
    timed_ = scan.timed;
    time_ = scan.time;
    in_.take(scan.place);
  }

  // A worker's scan of a piece, with the quick loop, from a state not known yet.
  void scan_piece(const char* begin, const char* end, const SampleClock::Quick& quick,
                  PieceScan& piece) const {
    PieceLevels levels(piece.samples);
    ChangeScan scan{{begin, end, 0, PieceScan::kNoItem}, false, 0, 0};
    scan_changes(scan, levels, quick);
    piece.stopped_at(begin, scan.place, levels.levels());
    piece.timed = scan.timed;
    piece.first = scan.first_time;
    piece.last = scan.time;
  }

  struct TimeStamp {
    std::uint64_t time = 0;
    std::uint64_t offset = 0;  // of its "#" in the file
  };

  // The last time stamp of the file, read from its end; time 0 when none is found there.
  TimeStamp last_time_stamp() const {
    // A stream has no end to read before its turn.
    const io::InputFile& file = in_.file();
    if (!file.positioned() || file.size() == 0) return {};
    constexpr std::uint64_t kTail = 1 << 16;
    const std::uint64_t from = file.size() > kTail ? file.size() - kTail : 0;
    std::string tail(static_cast<std::size_t>(file.size() - from), '\0');
    tail.resize(file.read_some_at(from, tail.data(), tail.size()).bytes);
    // Word by word, leaving out the words of blocks ($comment ... $end), which are text.
    TimeStamp last;
    bool in_block = false;
    std::size_t at = 0;
    while (at < tail.size()) {
      while (at < tail.size() && std::isspace(static_cast<unsigned char>(tail[at]))) ++at;
      std::size_t end = at;
      while (end < tail.size() && !std::isspace(static_cast<unsigned char>(tail[end]))) ++end;
      const std::string_view word = std::string_view(tail).substr(at, end - at);
      std::uint64_t t = 0;
      if (word == "$end") {
        in_block = false;
      } else if (!word.empty() && word[0] == '$') {
        in_block =
            word != "$dumpvars" && word != "$dumpall" && word != "$dumpon" && word != "$dumpoff";
      } else if (!in_block && word.size() > 1 && word[0] == '#' && (at != 0 || from == 0) &&
                 read_number(word.substr(1), t)) {
        last = {t, static_cast<std::uint64_t>(from) + at};
      }
      at = end;
    }
    return last;
  }

  // What is wrong with time stamps up to `t` at one sample per timescale unit, and a rate that
  // would do: the largest of 1, 2 or 5 times a power of ten within the limit.
  Wording past_unit_limit(std::uint64_t t) const {
    const double seconds = static_cast<double>(t) * std::pow(10.0, defs_.exponent);
    const double most = static_cast<double>(kUnitSampleLimit) / seconds;
    double suggested = std::pow(10.0, std::floor(std::log10(most)));
    if (suggested * 5 <= most) {
      suggested *= 5;
    } else if (suggested * 2 <= most) {
      suggested *= 2;
    }
    std::string rate = rate_to_text(suggested);
    rate.erase(std::remove(rate.begin(), rate.end(), ' '), rate.end());
    return "at one sample per timescale unit (" + defs_.timescale +
           ") the capture would pass 2^31 samples; give a sample rate, such as " +
           Setting::Samplerate + " " + rate;
  }

  const ReadOptions& options_;
  CaptureWriter& out_;
  TextInput in_;
  Definitions defs_;
  Line scl_;
  Line sda_;
  std::uint64_t scl_key_ = 0;  // id_key of a scalar line's identifier
  std::uint64_t sda_key_ = 0;
  LineLevels levels_;
  SampleClock clock_;
  bool timed_ = false;       // a time stamp has come
  std::uint64_t time_ = 0;   // the last one
  const bool at_once_;       // ReadOptions::channels_at_once
  TextPieceOptions pieces_;  // without the quick loops when at once
  struct WideLine {
    std::string id;
    unsigned bit;  // in the word
  };
  std::vector<WideLine> at_once_lines_;
  WideLevels wide_;
};

}  // namespace

ReadSummary read_vcd(const Source& input, const ReadOptions& options, CaptureWriter& out,
                     const ReadProgress& progress) {
  return VcdReader(input.opened(), options, out, progress).read();
}

}  // namespace i2c::capture
