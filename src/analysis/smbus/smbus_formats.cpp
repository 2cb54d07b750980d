/*
 * Writes decoded SMBus transactions as JSON lines, CSV or text for reading, in one of three
 * classes picked by make_transaction_format. The CSV header comes from begin, before the records;
 * the text summary comes from end, after them, as it prints counts gathered by record. Output is
 * appended to the string of a BlockOutput, with send_if_full called as it grows. The code keeps
 * its reference to that string across those calls, so it must stay the same object.
 */
#include "analysis/smbus/smbus_formats.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "analysis/transfers/transfer_formats.h"
#include "capture/text/text_values.h"

namespace i2c::analysis::smbus {
namespace {

// Bytes shown in a text line before "+N more".
constexpr std::uint64_t kShownBytes = 8;

void append_json_string(std::string& s, std::string_view text) {
  s += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      s += '\\';
      s += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      s += escaped;
    } else {
      s += c;
    }
  }
  s += '"';
}

// A CSV cell, quoted when it holds a comma, a quote or a line break.
void append_csv_cell(std::string& s, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    s += text;
    return;
  }
  s += '"';
  for (const char c : text) {
    if (c == '"') s += '"';
    s += c;
  }
  s += '"';
}

class JsonlFormat final : public TransactionFormat {
 public:
  explicit JsonlFormat(double rate) : rate_(rate) {}

  // Writes one object on a line, its keys in a fixed order; only the two time keys depend on the
  // rate. A missing command, name, value, unit or NACK is written as null, not left out.
  void record(const Transaction& t, io::BlockOutput& out) override {
    std::string& s = out.text();
    s += "{\"start\": ";
    format::append_number(s, t.start);
    s += ", \"end\": ";
    format::append_number(s, t.end);
    if (rate_ > 0) {
      s += ", \"start_s\": ";
      format::append_seconds(s, t.start, rate_);
      s += ", \"end_s\": ";
      format::append_seconds(s, t.end, rate_);
    }
    s += ", \"address7\": ";
    format::append_number(s, t.address7);
    s += ", \"kind\": \"";
    s += kind_name(t.kind);
    s += "\", \"command\": ";
    if (t.command) {
      format::append_number(s, *t.command);
    } else {
      s += "null";
    }
    s += ", \"write\": ";
    append_array(t.write, out);
    s += ", \"read\": ";
    append_array(t.read, out);
    s += ", \"pec\": \"";
    s += pec_name(t.pec);
    s += "\", \"nack\": ";
    if (t.nack == Nack::None) {
      s += "null";
    } else {
      s += '"';
      s += nack_name(t.nack);
      s += '"';
    }
    s += ", \"name\": ";
    if (t.named != nullptr) {
      append_json_string(s, t.named->name);
    } else {
      s += "null";
    }
    s += ", \"value\": ";
    if (t.value.type == Value::Type::Number) {
      append_double(s, t.value.number);
    } else if (t.value.type == Value::Type::Text) {
      append_json_string(s, t.value.text);
    } else {
      s += "null";
    }
    s += ", \"unit\": ";
    // A value must come with its named command: t.named is read here without a null test.
    if (t.value.type != Value::Type::None && !t.named->unit.empty()) {
      append_json_string(s, t.named->unit);
    } else {
      s += "null";
    }
    s += "}\n";
    out.send_if_full();
  }

 private:
  static void append_array(const ByteRange& r, io::BlockOutput& out) {
    std::string& s = out.text();
    s += '[';
    // A flag and not a look at the text's end, since the text may have been sent between two
    // chunks.
    bool first = true;
    r.for_each([&](const BusByte* bytes, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) {
        if (!first) s += ", ";
        first = false;
        format::append_number(s, bytes[i].value);
      }
      out.send_if_full();
    });
    s += ']';
  }

  double rate_;
};

class CsvFormat final : public TransactionFormat {
 public:
  explicit CsvFormat(double rate) : rate_(rate) {}

  void begin(io::BlockOutput& out) override {
    out.text() +=
        "start,end,start_s,end_s,address7,kind,command,write,read,pec,nack,name,value,unit\r\n";
  }

  // Commas are written whether or not a cell has content, so a row without command, name or value
  // still has the header's 14 columns. The span must end without a comma, as the next text begins
  // with one.
  void record(const Transaction& t, io::BlockOutput& out) override {
    std::string& s = out.text();
    format::append_csv_span(s, t.start, t.end, rate_);
    s += ",0x";
    format::append_hex(s, t.address7);
    s += ',';
    s += kind_name(t.kind);
    s += ',';
    if (t.command) {
      s += "0x";
      format::append_hex(s, *t.command);
    }
    s += ',';
    append_bytes(t.write, out);
    s += ',';
    append_bytes(t.read, out);
    s += ',';
    s += pec_name(t.pec);
    s += ',';
    s += nack_name(t.nack);
    s += ',';
    if (t.named != nullptr) append_csv_cell(s, t.named->name);
    s += ',';
    if (t.value.type == Value::Type::Number) append_double(s, t.value.number);
    if (t.value.type == Value::Type::Text) append_csv_cell(s, t.value.text);
    s += ',';
    if (t.value.type != Value::Type::None) append_csv_cell(s, t.named->unit);
    s += "\r\n";
    out.send_if_full();
  }

 private:
  static void append_bytes(const ByteRange& r, io::BlockOutput& out) {
    std::string& s = out.text();
    bool first = true;
    r.for_each([&](const BusByte* bytes, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) {
        if (!first) s += ' ';
        first = false;
        format::append_hex(s, bytes[i].value);
      }
      out.send_if_full();
    });
  }

  double rate_;
};

// "     1.234 ms  #1234         0x40  read word           READ_VIN = 12.03 V  PEC ok"
class TextFormat final : public TransactionFormat {
 public:
  TextFormat(double rate, const SmbusSetup& setup) : rate_(rate), setup_(setup) {}

  // The line is built whole before send_if_full, which append_bytes relies on. A decoded value
  // takes the place of the raw bytes; without one they are shown, shortened.
  void record(const Transaction& t, io::BlockOutput& out) override {
    ++transactions_;
    // Kind's values serve as indexes here and are cast back in end, so they must run from 0 to
    // kKinds - 1.
    ++kinds_[static_cast<std::size_t>(t.kind)];
    if (t.pec == Pec::Ok) ++pec_ok_;
    if (t.pec == Pec::Bad) ++pec_bad_;
    if (t.nack == Nack::Address) ++address_nacks_;
    if (t.nack == Nack::Data) ++data_nacks_;
    std::string& s = out.text();
    char field[48];
    if (rate_ > 0) {
      std::snprintf(field, sizeof field, "%12.3f ms  ", static_cast<double>(t.start) / rate_ * 1e3);
      s += field;
    }
    // %s needs a terminated string, and the temporary lasts until snprintf returns. append_bytes
    // later looks for the spaces that end this field.
    std::snprintf(field, sizeof field, "#%-11llu  0x%02X  %-18s  ",
                  static_cast<unsigned long long>(t.start), t.address7,
                  std::string(kind_name(t.kind)).c_str());
    s += field;
    if (t.named != nullptr) {
      s += t.named->name;
    } else if (t.command) {
      s += "0x";
      format::append_hex(s, *t.command);
    }
    if (t.value.type != Value::Type::None) {
      s += " = ";
      if (t.value.type == Value::Type::Number) {
        char number[32];
        // Six digits are enough for reading, 12.345678 becoming 12.3457; the other formats use
        // append_double and keep full precision.
        std::snprintf(number, sizeof number, "%.6g", t.value.number);
        s += number;
      } else {
        s += '"';
        s += t.value.text;
        s += '"';
      }
      if (!t.named->unit.empty()) {
        s += ' ';
        s += t.named->unit;
      }
    } else {
      append_bytes(s, "write", t.write);
      append_bytes(s, "read", t.read);
    }
    if (t.pec != Pec::None) {
      s += "  PEC ";
      s += pec_name(t.pec);
    }
    if (t.nack != Nack::None) {
      s += "  NACK (";
      s += nack_name(t.nack);
      s += ')';
    }
    s += '\n';
    out.send_if_full();
  }

  // Prints the totals, so it belongs after the last record. Kinds with no transactions are
  // skipped: counts of 2, 0 and 1 give two items, the first after ": " and the second after ", ".
  void end(const TransactionReader& reader, io::BlockOutput& out) override {
    std::string& s = out.text();
    s += capture::count_of(transactions_, "transaction", "transactions");
    bool first = true;
    for (std::size_t k = 0; k < kKinds; ++k) {
      if (kinds_[k] == 0) continue;
      s += first ? ": " : ", ";
      first = false;
      format::append_number(s, kinds_[k]);
      s += ' ';
      s += kind_name(static_cast<Kind>(k));
    }
    s += "; PEC ";
    format::append_number(s, pec_ok_);
    s += " ok, ";
    format::append_number(s, pec_bad_);
    s += " bad; NACK ";
    format::append_number(s, address_nacks_);
    s += " address, ";
    format::append_number(s, data_nacks_);
    s += " data";
    if (reader.without_address() != 0) {
      s += "; ";
      s += capture::count_of(reader.without_address(), "transfer", "transfers");
      s += " without address";
    }
    s += '\n';
    append_profiles(s);
  }

 private:
  // Prints at most eight bytes: of 20, the first 8 and "+12 more". for_each still walks the rest,
  // since the inner loop merely stops adding.
  static void append_bytes(std::string& s, const char* what, const ByteRange& r) {
    if (r.size() == 0) return;
    // Two spaces part this from a name, a command or earlier bytes; when nothing followed the
    // padded kind, its own spaces serve. back() needs a non-empty string, which record ensures by
    // adding field first.
    s += s.back() == ' ' ? "" : "  ";
    s += what;
    std::uint64_t shown = 0;
    r.for_each([&](const BusByte* bytes, std::size_t n) {
      for (std::size_t i = 0; i < n && shown < kShownBytes; ++i, ++shown) {
        s += ' ';
        format::append_hex(s, bytes[i].value);
      }
    });
    if (r.size() > kShownBytes) {
      s += " +";
      format::append_number(s, r.size() - kShownBytes);
      s += " more";
    }
  }

  // Builds the list apart so that the heading appears only when a profile is set. With PMBus for
  // all addresses and Smart Battery at 0x0B it reads "Profiles: PMBus for every address; 0x0B
  // Smart Battery".
  void append_profiles(std::string& s) const {
    std::string line;
    if (setup_.every != nullptr) {
      line += setup_.every->name + " for every address";
    }
    for (unsigned a = 0; a < setup_.devices.size(); ++a) {
      if (setup_.devices[a] == nullptr) continue;
      char address[8];
      std::snprintf(address, sizeof address, "0x%02X ", a);
      line += (line.empty() ? "" : "; ") + std::string(address) + setup_.devices[a]->name;
    }
    if (!line.empty()) s += "Profiles: " + line + '\n';
  }

  double rate_;
  // Held by reference: the setup must outlive this format, also when made through
  // make_transaction_format.
  const SmbusSetup& setup_;
  std::uint64_t transactions_ = 0;
  std::array<std::uint64_t, kKinds> kinds_{};
  std::uint64_t pec_ok_ = 0;
  std::uint64_t pec_bad_ = 0;
  std::uint64_t address_nacks_ = 0;
  std::uint64_t data_nacks_ = 0;
};

}  // namespace

// std::to_chars writes the shortest text that reads back as the same double, with a point in any
// locale. That is at most 24 characters, so the buffer has room. No terminator is written, hence
// the end from done.ptr.
void append_double(std::string& out, double value) {
  char text[32];
  const auto done = std::to_chars(text, text + sizeof text, value);
  out.append(text, done.ptr);
}

std::unique_ptr<TransactionFormat> make_transaction_format(FormatKind kind, double rate,
                                                           const SmbusSetup& setup) {
  switch (kind) {
    case FormatKind::Jsonl:
      return std::make_unique<JsonlFormat>(rate);
    case FormatKind::Csv:
      return std::make_unique<CsvFormat>(rate);
    case FormatKind::Text:
      break;
  }
  return std::make_unique<TextFormat>(rate, setup);
}

}  // namespace i2c::analysis::smbus
