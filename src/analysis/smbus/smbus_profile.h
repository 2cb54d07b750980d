// What a device's SMBus commands are: a profile names each command code, gives its transaction
// type (which fixes the transaction's length, so a byte more is a PEC) and how its data read as a
// value with a unit. Profiles are built in (PMBus, Smart Battery, MLX90614) or read from TOML.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace i2c::analysis::smbus {

// The transaction kinds, in the order the summary lists them.
enum class Kind : std::uint8_t {
  QuickCommand,
  SendByte,
  WriteByte,
  WriteWord,
  BlockWrite,
  Write32,
  Write64,
  Write,
  ReceiveByte,
  Read,
  ReadByte,
  ReadWord,
  BlockRead,
  Read32,
  Read64,
  ProcessCall,
  BlockProcessCall,
  WriteRead,
};
constexpr std::size_t kKinds = static_cast<std::size_t>(Kind::WriteRead) + 1;

std::string_view kind_name(Kind kind);  // "read word"
std::optional<Kind> kind_of(std::string_view name);

enum class ValueFormat : std::uint8_t {
  None,  // the command is named, its data give no value
  U8,
  S8,
  U16,
  S16,
  U32,
  S32,
  Linear11,
  Linear16,
  String,
  Bytes,
};

std::string_view format_name(ValueFormat format);
std::optional<ValueFormat> format_of(std::string_view name);

struct Command {
  std::string name;
  Kind kind = Kind::WriteRead;
  ValueFormat format = ValueFormat::None;
  bool big_endian = false;  // words and longer: high byte first
  double scale = 1;
  double offset = 0;
  std::string unit;
};

struct Profile {
  std::string name;    // shown in the summary
  std::string source;  // the built-in profile's name or the file's
  bool pec = false;    // the device always sends a PEC
  std::array<std::optional<Command>, 256> commands;
};

// The built-in profiles: "pmbus", "sbs", "mlx90614"; null for another name.
const Profile* builtin_profile(std::string_view name);
const std::vector<std::string_view>& builtin_profile_names();

// A profile from a TOML file. Throws an io::FileError naming the file and, where there is one,
// the line: the file cannot be read, its TOML is malformed, or a command lacks `code`, `name` or
// `type`, has an unknown type or format, or a code beyond 0xFF.
Profile read_profile(const std::filesystem::path& file);

}  // namespace i2c::analysis::smbus
