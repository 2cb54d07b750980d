/*
 * Turns a TOML profile into a table of optional commands indexed by command code, and maps kinds
 * and value formats to and from their names. read_profile first loads the whole file with a size
 * cap, then ProfileReader parses the text and walks its keys, throwing an io::FileError at the
 * first thing it does not accept. Each name table serves both directions: an enum value indexes
 * its name, and a search through the table gives the value back.
 */
#include "analysis/smbus/smbus_profile.h"

#include <toml++/toml.h>
#include <string>

#include "io/file_error.h"
#include "io/input_file.h"

namespace i2c::analysis::smbus {
namespace {

// Indexed by Kind, so the order must be the enum's: ReadWord is 11 and so is "read word". A
// missing entry would still compile and leave an empty name at the end.
constexpr std::array<std::string_view, kKinds> kKindNames = {
    "quick command", "send byte",          "write byte", "write word",   "block write",
    "write 32",      "write 64",           "write",      "receive byte", "read",
    "read byte",     "read word",          "block read", "read 32",      "read 64",
    "process call",  "block process call", "write-read",
};

// Indexed by ValueFormat in the enum's order. The empty first entry stands for None, which a
// profile gets by leaving `format` out.
constexpr std::array<std::string_view, 11> kFormatNames = {
    "", "u8", "s8", "u16", "s16", "u32", "s32", "linear11", "linear16", "string", "bytes",
};

// A profile file larger than this is no profile.
constexpr std::size_t kMostProfileBytes = std::size_t{1} << 20;

std::string file_text(const std::filesystem::path& file) {
  io::InputFile in(file, "a profile");
  std::string text;
  char buffer[16 * 1024];
  for (;;) {
    const std::size_t n = in.read(buffer, sizeof buffer);
    if (n == 0) break;
    text.append(buffer, n);
    // Checked after each piece, so an oversized file is given up after at most 16 KiB too much
    // instead of being read whole. Exactly 1 MiB still passes.
    if (text.size() > kMostProfileBytes) {
      throw io::FileError(in.name(), "", "too large for a profile (more than 1 MiB)");
    }
  }
  return text;
}

// Keeps only the file's name, for error messages and as the profile's source; the Profile being
// filled is passed along.
class ProfileReader {
 public:
  explicit ProfileReader(std::string file) : file_(std::move(file)) {}

  Profile read(std::string_view text) {
    toml::table root;
    try {
      root = toml::parse(text, file_);
    } catch (const toml::parse_error& e) {
      // Rethrown as a FileError, so that malformed TOML and a wrong key reach the caller as the
      // same type, both with a line.
      fail(e.source().begin.line, std::string(e.description()));
    }
    Profile profile;
    profile.source = file_;
    // The table iterates by key, not in the file's order, so of several mistakes the one reported
    // need not be the first in the file.
    for (const auto& [key, node] : root) {
      if (key == "name") {
        profile.name = text_of(node, "name");
      } else if (key == "pec") {
        if (!node.is_boolean()) fail(node, "pec must be true or false");
        profile.pec = **node.as_boolean();
      } else if (key == "command") {
        const toml::array* commands = node.as_array();
        // Checks the entries as well as the array, because the loop below dereferences as_table()
        // without a test.
        if (commands == nullptr || !commands->is_array_of_tables()) {
          fail(node, "command must be a list of tables, [[command]]");
        }
        for (const toml::node& entry : *commands) add_command(*entry.as_table(), profile);
      } else {
        fail(node, "unknown key " + io::in_quotes(key.str()) + " (known: name, pec, command)");
      }
    }
    if (profile.name.empty()) profile.name = file_;
    return profile;
  }

 private:
  [[noreturn]] void fail(std::uint64_t line, const std::string& what) const {
    throw io::FileError(file_, line != 0 ? io::at_line(line) : "", what);
  }
  [[noreturn]] void fail(const toml::node& node, const std::string& what) const {
    fail(node.source().begin.line, what);
  }

  // A text shown on one line of a listing: no control characters.
  std::string text_of(const toml::node& node, std::string_view key) const {
    if (!node.is_string()) fail(node, std::string(key) + " must be a string");
    const std::string& text = **node.as_string();
    for (const char c : text) {
      // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there
      // and be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        fail(node, std::string(key) + " holds a control character");
      }
    }
    return text;
  }
  double number_of(const toml::node& node, std::string_view key) const {
    // TOML tells 2 from 2.0, so integers are accepted too. Its inf and nan also pass here;
    // value_of drops a result that is not finite.
    if (node.is_integer()) return static_cast<double>(**node.as_integer());
    if (!node.is_floating_point()) fail(node, std::string(key) + " must be a number");
    return **node.as_floating_point();
  }

  // Collects the keys in whatever order they come and checks for the required ones only after the
  // loop, so nothing reaches the profile from an incomplete table.
  void add_command(const toml::table& entry, Profile& profile) const {
    Command command;
    std::optional<std::int64_t> code;
    bool has_type = false;
    for (const auto& [key, node] : entry) {
      if (key == "code") {
        if (!node.is_integer()) fail(node, "code must be an integer (0x00 to 0xFF)");
        code = **node.as_integer();
        // This range check is what makes the code usable as an index into the 256 commands below.
        if (*code < 0 || *code > 0xFF) fail(node, "code beyond 0xFF: a command code is one byte");
      } else if (key == "name") {
        command.name = text_of(node, "name");
        if (command.name.empty()) fail(node, "name is empty");
      } else if (key == "type") {
        const std::string type = text_of(node, "type");
        const std::optional<Kind> kind = kind_of(type);
        if (!kind) fail(node, "unknown type " + io::in_quotes(type) + " (known: " + kinds() + ")");
        // A command is looked up by the first byte written, which these kinds do not have. kinds()
        // leaves out the same three, so change both together.
        if (*kind == Kind::QuickCommand || *kind == Kind::ReceiveByte || *kind == Kind::Read) {
          fail(node, "type " + io::in_quotes(type) + " has no command byte to name");
        }
        command.kind = *kind;
        has_type = true;
      } else if (key == "format") {
        const std::string format = text_of(node, "format");
        const std::optional<ValueFormat> f = format_of(format);
        if (!f) {
          fail(node, "unknown format " + io::in_quotes(format) +
                         " (known: u8, s8, u16, s16, u32, s32, linear11, linear16, string, bytes)");
        }
        command.format = *f;
      } else if (key == "byte_order") {
        const std::string order = text_of(node, "byte_order");
        if (order != "big" && order != "little") fail(node, "byte_order must be big or little");
        command.big_endian = order == "big";
      } else if (key == "scale") {
        command.scale = number_of(node, "scale");
      } else if (key == "offset") {
        command.offset = number_of(node, "offset");
      } else if (key == "unit") {
        command.unit = text_of(node, "unit");
      } else {
        fail(node, "unknown key " + io::in_quotes(key.str()) +
                       " (known: code, name, type, format, byte_order, scale, offset, unit)");
      }
    }
    // A missing key has no node to point at, so these errors give the line of the table itself.
    const std::uint64_t line = entry.source().begin.line;
    if (!code) fail(line, "a command without code");
    if (command.name.empty()) fail(line, "a command without name");
    if (!has_type) fail(line, "a command without type");
    auto& slot = profile.commands[static_cast<std::size_t>(*code)];
    // Codes are compared as numbers: 0x8B and 139 are the same command and the second is refused,
    // not taken as an override.
    if (slot) fail(line, "command code given twice (also " + slot->name + ")");
    slot = std::move(command);
  }

  static std::string kinds() {
    std::string all;
    for (std::string_view k : kKindNames) {
      if (k == "quick command" || k == "receive byte" || k == "read") continue;
      all += (all.empty() ? "" : ", ") + std::string(k);
    }
    return all;
  }

  std::string file_;
};

}  // namespace

std::string_view kind_name(Kind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}

// An exact, case-sensitive match; the index found is the enum value, which again relies on the
// table's order.
std::optional<Kind> kind_of(std::string_view name) {
  for (std::size_t i = 0; i < kKinds; ++i) {
    if (kKindNames[i] == name) return static_cast<Kind>(i);
  }
  return std::nullopt;
}

std::string_view format_name(ValueFormat format) {
  return kFormatNames[static_cast<std::size_t>(format)];
}

std::optional<ValueFormat> format_of(std::string_view name) {
  // Starts at 1 so that an empty string is an unknown format and does not match None.
  for (std::size_t i = 1; i < kFormatNames.size(); ++i) {
    if (kFormatNames[i] == name) return static_cast<ValueFormat>(i);
  }
  return std::nullopt;
}

Profile read_profile(const std::filesystem::path& file) {
  const std::string text = file_text(file);
  return ProfileReader(io::name_text(file)).read(text);
}

}  // namespace i2c::analysis::smbus
