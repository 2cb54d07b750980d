/*
 * Holds the table of input formats and recognises which of them an input is in. Recognition goes
 * from the outside in: a folder by the files it holds, a named file by its name and extension, and
 * whatever is left by its first bytes. The table's order serves twice, as the index for format_of
 * and as the order in which the first bytes are tried. open_input gives null for a folder, and
 * recognised_format relies on that.
 */
#include "capture/formats.h"

#include <cctype>
#include <charconv>
#include <system_error>

#include "capture/text/text_input.h"
#include "capture/text/text_values.h"
#include "capture/zip/zip_fields.h"
#include "io/file_error.h"
#include "io/input_file.h"
#include "io/standard_input.h"

namespace i2c::capture {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  // substr stops at the end of a shorter text, which then compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

bool starts_as_zip(std::string_view head) {
  return zip::starts_as_zip(reinterpret_cast<const unsigned char*>(head.data()), head.size());
}

bool starts_as_vcd(std::string_view head) {
  // Leading white space is skipped; if the head is nothing else, `at` is its size, substr gives an
  // empty view and no keyword fits.
  std::size_t at = 0;
  while (at < head.size() && std::isspace(static_cast<unsigned char>(head[at]))) ++at;
  for (const char* keyword : {"$date", "$version", "$comment", "$timescale", "$scope", "$var"}) {
    if (starts_with(head.substr(at), keyword)) return true;
  }
  return false;
}

bool starts_as_saleae_csv(std::string_view head) {
  return starts_with(head, "Time [s],");
}

bool starts_as_saleae_binary(std::string_view head) {
  return starts_with(head, "<SALEAE>");
}

bool holds_saleae_files(const std::filesystem::path& folder) {
  std::error_code error;
  // The error-code forms do not throw: a folder that cannot be listed counts as holding no such
  // files.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (saleae_channel_of(it->path())) return true;
  }
  return false;
}

// White space or a byte-order mark before a keyword uses up part of these bytes.
constexpr std::size_t kHeadBytes = 64;

// The first bytes, tried in the order of the table.
std::optional<InputFormat> sniffed(std::string_view text) {
  // Text saved by some Windows programs starts with a UTF-8 byte-order mark.
  if (starts_with(text, kUtf8Mark)) text.remove_prefix(kUtf8Mark.size());
  for (const Format& f : formats()) {
    // Raw and Capture have no test and are never found here: raw samples must be asked for, and
    // Capture is what format_of_input falls back on.
    if (f.starts_as != nullptr && f.starts_as(text)) return f.format;
  }
  return {};
}

}  // namespace

// The rows must stand in the order of InputFormat's values, because format_of uses the value as an
// index. The table is built at the first call and lasts as long as the program, so references and
// pointers to its rows stay valid.
const std::vector<Format>& formats() {
  static const std::vector<Format> table{
      {InputFormat::Sigrok, "sr", ".sr", starts_as_zip, read_sigrok_session, false, true},
      {InputFormat::Vcd, "vcd", ".vcd", starts_as_vcd, read_vcd, true, true},
      {InputFormat::SaleaeCsv, "saleae-csv", ".csv", starts_as_saleae_csv, read_saleae_csv, true,
       true},
      {InputFormat::SaleaeBinary, "saleae-bin", "", starts_as_saleae_binary, read_saleae_binary,
       false, false},
      {InputFormat::Raw, "raw", "", nullptr, read_raw_samples, true, false},
      {InputFormat::Capture, "capture", "", nullptr, read_own_capture, true, false},
  };
  return table;
}

const Format& format_of(InputFormat format) {
  return formats()[static_cast<std::size_t>(format)];
}

// The name must match exactly, case included; null means that no row has it.
const Format* format_named(std::string_view name) {
  for (const Format& f : formats()) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::string format_names(std::string_view between) {
  std::string names;
  for (const Format& f : formats()) {
    if (!names.empty()) names += between;
    names += f.name;
  }
  return names;
}

std::string foreign_format_names(std::string_view between) {
  std::string names;
  for (const Format& f : formats()) {
    if (f.format == InputFormat::Capture) continue;
    if (!names.empty()) names += between;
    names += f.name;
  }
  return names;
}

std::optional<unsigned> saleae_channel_of(const std::filesystem::path& file) {
  const std::string name = lower(io::name_text(file.filename()));
  constexpr std::string_view prefix = "digital_";
  constexpr std::string_view suffix = ".bin";
  // The "<=" asks for at least one character between prefix and suffix: "digital_.bin" has just
  // their 12 and is refused.
  if (name.size() <= prefix.size() + suffix.size() || !starts_with(name, prefix) ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return {};
  }
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size() - suffix.size();
  unsigned n = 0;
  const auto [end, error] = std::from_chars(first, last, n);
  // The whole middle must be a number that fits: "digital_3.bin" gives 3, "digital_3a.bin" stops
  // before `last` and gives nothing, and too large a number sets `error`.
  if (error != std::errc{} || end != last) return {};
  return n;
}

std::shared_ptr<io::InputFile> open_input(const std::filesystem::path& name) {
  // Tested first, since standard input's name is not one to look up on disk.
  if (io::is_standard_input(name)) return std::make_shared<io::InputFile>(name);
  std::error_code error;
  const auto status = std::filesystem::status(name, error);
  if (!std::filesystem::exists(status)) {
    throw io::FileError(io::name_text(name), "", "cannot open: no such file or folder");
  }
  if (std::filesystem::is_directory(status)) return nullptr;
  return std::make_shared<io::InputFile>(name);
}

std::optional<InputFormat> recognised_format(const std::filesystem::path& name,
                                             io::InputFile* file) {
  // A null file is a folder, which has no first bytes to try.
  if (file == nullptr) {
    if (holds_saleae_files(name)) return InputFormat::SaleaeBinary;
    return {};
  }
  // The name decides before the content, so a file ending in ".csv" is taken for a Saleae CSV
  // whatever its first bytes are. Standard input has no telling name and goes straight to the
  // bytes.
  if (!file->is_standard_input()) {
    if (saleae_channel_of(name)) return InputFormat::SaleaeBinary;
    const std::string extension = lower(io::name_text(name.extension()));
    for (const Format& f : formats()) {
      // Rows without an extension are passed over; otherwise a file with none would match the
      // first of them, SaleaeBinary.
      if (!f.extension.empty() && f.extension == extension) return f.format;
    }
  }
  return sniffed(file->head(kHeadBytes));
}

std::vector<std::filesystem::path> files_read(const std::filesystem::path& input,
                                              InputFormat format) {
  std::vector<std::filesystem::path> files{input};
  if (format != InputFormat::SaleaeBinary) return files;
  std::error_code error;
  // Given one channel file, the folder around it is listed, so its sibling channels count as read
  // too. The input itself stays first; the others come in whatever order the folder gives them.
  const auto folder = std::filesystem::is_directory(input, error) ? input : input.parent_path();
  // A bare "digital_0.bin" has an empty parent path, which stands for the current folder.
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end;
       !error && it != end; it.increment(error)) {
    if (saleae_channel_of(it->path())) files.push_back(it->path());
  }
  return files;
}

}  // namespace i2c::capture
