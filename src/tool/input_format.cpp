/*
 * Tells the format of a capture from its path, and falls back on its first bytes when the path
 * says nothing. detect_input_format looks at a folder's contents first, then at a file's name, its
 * extension and last at its content, and throws when none of them decides. saleae_channel_of is
 * the one place that knows the digital_N.bin pattern; detection, the folder search and files_read
 * all rest on it. Nothing is kept between calls except the fixed table of names.
 */
#include "tool/input_format.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <fstream>
#include <system_error>

#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

std::string lower(std::string s) {
  // tolower is undefined for negative values, which a plain char can hold for bytes above 0x7f,
  // hence the cast to unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  // substr stops at the end of the text, so a text shorter than the prefix compares unequal and is
  // not read past its end.
  return text.substr(0, prefix.size()) == prefix;
}

// Stops at the first match. A folder that cannot be opened, or an error on the way, counts as
// holding none.
bool holds_saleae_files(const std::filesystem::path& folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (saleae_channel_of(it->path())) return true;
  }
  return false;
}

// Its first bytes: a zip's signature, Saleae's, a VCD keyword, Saleae's CSV header.
std::optional<InputFormat> sniffed(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[64] = {};
  in.read(head, sizeof head);
  // Only the bytes really read are looked at. A file that is empty or cannot be opened gives an
  // empty text, which matches no format.
  const std::string_view text(head, static_cast<std::size_t>(in.gcount()));
  if (starts_with(text, std::string_view("PK\x03\x04", 4))) return InputFormat::Sigrok;
  if (starts_with(text, "<SALEAE>")) return InputFormat::SaleaeBinary;
  if (starts_with(text, "Time [s],")) return InputFormat::SaleaeCsv;
  // A VCD may begin with white space, so it is skipped for the keywords; the signatures above must
  // stand at the very first byte.
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  for (const char* keyword : {"$date", "$version", "$comment", "$timescale", "$scope", "$var"}) {
    if (starts_with(text.substr(at), keyword)) return InputFormat::Vcd;
  }
  return {};
}

}  // namespace

const std::vector<std::string>& input_format_names() {
  // The order must be that of the InputFormat enumerators: name_of indexes this table by the
  // enumerator, and input_format_named casts the index back.
  static const std::vector<std::string> names{"sr", "vcd", "saleae-csv", "saleae-bin", "raw"};
  return names;
}

std::string_view name_of(InputFormat format) {
  return input_format_names()[static_cast<std::size_t>(format)];
}

std::optional<InputFormat> input_format_named(std::string_view name) {
  const auto& names = input_format_names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<InputFormat>(i);
  }
  return {};
}

std::optional<unsigned> saleae_channel_of(const std::filesystem::path& file) {
  const std::string name = lower(file.filename().string());
  constexpr std::string_view prefix = "digital_";
  constexpr std::string_view suffix = ".bin";
  // The name must be longer than prefix and suffix together (8 + 4 characters), so at least one
  // character is left for N: "digital_.bin" is refused.
  if (name.size() <= prefix.size() + suffix.size() || !starts_with(name, prefix) ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return {};
  }
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size() - suffix.size();
  unsigned n = 0;
  // The number must fill the whole gap: "Digital_12.BIN" gives 12, while "digital_1a.bin" stops at
  // the a and gives nothing, as does a number too large for unsigned.
  const auto [end, error] = std::from_chars(first, last, n);
  if (error != std::errc{} || end != last) return {};
  return n;
}

InputFormat detect_input_format(const std::filesystem::path& input) {
  std::error_code error;
  const auto status = std::filesystem::status(input, error);
  if (!std::filesystem::exists(status)) {
    throw bad_input(input.string(), "", "no such file or folder");
  }
  const std::string ask =
      "; give --format sr|vcd|saleae-csv|saleae-bin|raw (raw samples also need --unitsize)";
  if (std::filesystem::is_directory(status)) {
    if (holds_saleae_files(input)) return InputFormat::SaleaeBinary;
    throw bad_usage(input.string() +
                    ": a folder without Saleae digital_N.bin files, so its format cannot be told" +
                    ask);
  }
  if (saleae_channel_of(input)) return InputFormat::SaleaeBinary;
  // A known extension decides without a look at the content.
  const std::string extension = lower(input.extension().string());
  if (extension == ".sr") return InputFormat::Sigrok;
  if (extension == ".vcd") return InputFormat::Vcd;
  if (extension == ".csv") return InputFormat::SaleaeCsv;
  if (const auto format = sniffed(input)) return *format;
  throw bad_usage(input.string() + ": cannot tell the format of this file" + ask);
}

std::vector<std::filesystem::path> files_read(const std::filesystem::path& input,
                                              InputFormat format) {
  // The input is listed first even when it is a folder. For Saleae binary the folder's channel
  // files follow, and among them is the input itself if it is one of them.
  std::vector<std::filesystem::path> files{input};
  if (format != InputFormat::SaleaeBinary) return files;
  std::error_code error;
  const auto folder = std::filesystem::is_directory(input, error) ? input : input.parent_path();
  // A bare file name has an empty parent path, which stands for the current folder.
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end;
       !error && it != end; it.increment(error)) {
    if (saleae_channel_of(it->path())) files.push_back(it->path());
  }
  return files;
}

}  // namespace i2c::tool
