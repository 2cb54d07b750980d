// The capture formats `convert` reads, and telling which one an input is when --format is not
// given: by its name first (.sr, .vcd, .csv, digital_N.bin, a folder of those), then by its first
// bytes. Raw samples have neither, so they are never guessed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace i2c::tool {

enum class InputFormat { Sigrok, Vcd, SaleaeCsv, SaleaeBinary, Raw };

// The names --format takes: "sr", "vcd", "saleae-csv", "saleae-bin", "raw".
const std::vector<std::string>& input_format_names();
std::string_view name_of(InputFormat format);
std::optional<InputFormat> input_format_named(std::string_view name);

// Throws a ToolError: bad input when the input does not exist, bad usage (asking for --format)
// when its format cannot be told.
InputFormat detect_input_format(const std::filesystem::path& input);

// Whether a file name is Saleae's digital_N.bin; gives N.
std::optional<unsigned> saleae_channel_of(const std::filesystem::path& file);

// The files a conversion reads: the input, or for Saleae binary every digital_N.bin of its folder.
std::vector<std::filesystem::path> files_read(const std::filesystem::path& input,
                                              InputFormat format);

}  // namespace i2c::tool
