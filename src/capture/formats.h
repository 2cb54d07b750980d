// The capture formats i2c-capture reads, in one table: each one's name, the file names that show
// it, how its first bytes are recognised, and its reader. Raw samples have neither name nor first
// bytes of their own, so they are never guessed; our own capture format is what is left when no
// other is recognised.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/readers.h"

namespace i2c::capture {

enum class InputFormat { Sigrok, Vcd, SaleaeCsv, SaleaeBinary, Raw, Capture };

using Reader = ReaderFunction;

struct Format {
  InputFormat format;
  // as the user names it: "sr", "vcd", "saleae-csv", "saleae-bin", "raw", "capture"
  std::string_view name;
  std::string_view extension;  // lower case, with its dot; empty when the name tells nothing
  bool (*starts_as)(std::string_view head);  // the file's first bytes; null when nothing tells
  Reader read;
  bool streams;        // can be read from a pipe, front to back
  bool reads_at_once;  // takes ReadOptions::channels_at_once
};

// Every format, in the order of InputFormat.
const std::vector<Format>& formats();
const Format& format_of(InputFormat format);
const Format* format_named(std::string_view name);
// "sr|vcd|saleae-csv|saleae-bin|raw|capture"
std::string format_names(std::string_view between);
// The formats of other tools, which convert reads: all but our own.
std::string foreign_format_names(std::string_view between);

// Opens the input `name` once, for every read of it: a file (a stream too, "-" among them), or
// null for a folder. Throws an io::FileError when there is no such file or folder, or it cannot
// be opened.
std::shared_ptr<io::InputFile> open_input(const std::filesystem::path& name);

// What an input's name, then its first bytes, show it to be: a folder holding Saleae
// digital_N.bin files, a file named so, a known extension, a known start. Nothing when they do
// not tell. The first bytes are looked at through `file`, the input opened (null for a folder),
// and kept there for the reader: a stream is read once.
std::optional<InputFormat> recognised_format(const std::filesystem::path& name,
                                             io::InputFile* file);

// Whether a file name is Saleae's digital_N.bin; gives N.
std::optional<unsigned> saleae_channel_of(const std::filesystem::path& file);

// The files a conversion reads: the input, or for Saleae binary every digital_N.bin of its folder.
std::vector<std::filesystem::path> files_read(const std::filesystem::path& input,
                                              InputFormat format);

}  // namespace i2c::capture
