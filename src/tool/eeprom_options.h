// The options that describe an EEPROM, --chip, --device, --page, --counter and --fill, read in one
// place for every subcommand that rebuilds one (eeprom, report), with the same messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/eeprom/eeprom_image.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace i2c::tool {

// Each value read by its one parser as the command line is parsed; the texts as typed, for the
// messages that need the chip to judge them.
struct EepromChoice {
  const analysis::EepromChip* chip = nullptr;  // --chip; none when not given
  unsigned device = 0x50;
  std::string device_text = "0x50";
  std::optional<std::uint32_t> page;  // a power of two
  std::string page_text;
  std::optional<std::uint64_t> counter;
  std::string counter_text;
  std::uint8_t fill = 0xff;
};

// Each adds its option to `command`, with `help`; the option returned to be described further.
// An unknown part, an address that is none, a number out of range is a usage error naming it.
CLI::Option* add_chip_option(CLI::App& command, EepromChoice& choice, const std::string& help);
CLI::Option* add_device_option(CLI::App& command, EepromChoice& choice, const std::string& help);
CLI::Option* add_page_option(CLI::App& command, EepromChoice& choice, const std::string& help);
CLI::Option* add_counter_option(CLI::App& command, EepromChoice& choice, const std::string& help);
CLI::Option* add_fill_option(CLI::App& command, EepromChoice& choice, const std::string& help);

// The setup the options give, with a chip; a usage error naming the option that does not fit it.
analysis::EepromSetup eeprom_setup(const EepromChoice& choice);

}  // namespace i2c::tool
