/*
 * Turns the EEPROM options into a setup in two stages. While the command line is parsed, each
 * option's handler checks what it can judge alone and stores the value in the caller's
 * EepromChoice, some with the text as typed. Once parsing is over, eeprom_setup checks those
 * values against the chip, which cannot be done earlier because --chip may come after the others.
 * The handlers keep a reference to the choice, so it must outlive the parsing.
 */
#include "tool/eeprom_options.h"

#include <CLI/CLI.hpp>
#include <cstdint>

#include "analysis/eeprom/eeprom_chips.h"
#include "capture/text/text_values.h"
#include "tool/cli_values.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

std::string hex(std::uint64_t value) {
  return "0x" + capture::hex_digits(value);
}

}  // namespace

CLI::Option* add_chip_option(CLI::App& command, EepromChoice& choice, const std::string& help) {
  return command.add_option_function<std::string>(
      "--chip",
      unless_help<std::string>(command,
                               [&choice](const std::string& name) {
                                 // The chip pointer stays as it was, null by default, so
                                 // run_eeprom then reports --chip as missing rather than as an
                                 // unknown part.
                                 if (name.empty()) return;  // as if not given
                                 choice.chip = analysis::find_eeprom_chip(name);
                                 if (choice.chip == nullptr) {
                                   throw bad_usage("--chip: " + analysis::unknown_chip_text(name));
                                 }
                               }),
      help);
}

CLI::Option* add_device_option(CLI::App& command, EepromChoice& choice, const std::string& help) {
  return command.add_option_function<std::string>(
      "--device",
      unless_help<std::string>(command,
                               [&choice](const std::string& text) {
                                 choice.device = parse_address7(text, "--device");
                                 choice.device_text = text;
                               }),
      help);
}

CLI::Option* add_page_option(CLI::App& command, EepromChoice& choice, const std::string& help) {
  return command.add_option_function<std::string>(
      "--page",
      unless_help<std::string>(command,
                               [&choice](const std::string& text) {
                                 // The limit is the largest value the 32-bit page field holds, so
                                 // the cast below loses nothing.
                                 const std::uint64_t page =
                                     parse_number(text, "--page", UINT32_MAX);
                                 // A power of two has a single bit set, and subtracting one clears
                                 // it and sets those below: 64 & 63 is 0, but 48 & 47 is 32, so 48
                                 // is refused. Zero would pass that test and needs its own.
                                 if (page == 0 || (page & (page - 1)) != 0) {
                                   throw bad_usage("--page: " + text + " is not a power of two");
                                 }
                                 choice.page = static_cast<std::uint32_t>(page);
                                 choice.page_text = text;
                               }),
      help);
}

CLI::Option* add_counter_option(CLI::App& command, EepromChoice& choice, const std::string& help) {
  return command.add_option_function<std::string>(
      "--counter",
      unless_help<std::string>(command,
                               [&choice](const std::string& text) {
                                 // The full 64-bit range is accepted here; eeprom_setup narrows it
                                 // to the chip's size.
                                 choice.counter = parse_number(text, "--counter", UINT64_MAX);
                                 choice.counter_text = text;
                               }),
      help);
}

CLI::Option* add_fill_option(CLI::App& command, EepromChoice& choice, const std::string& help) {
  return command.add_option_function<std::string>(
      "--fill",
      unless_help<std::string>(command,
                               [&choice](const std::string& text) {
                                 choice.fill =
                                     static_cast<std::uint8_t>(parse_number(text, "--fill", 0xff));
                               }),
      help);
}

// The choice must hold a chip, since the pointer is dereferenced at once; run_eeprom checks for
// null before calling.
analysis::EepromSetup eeprom_setup(const EepromChoice& o) {
  const analysis::EepromChip& chip = *o.chip;
  analysis::EepromSetup setup;
  setup.chip = chip;
  setup.device = o.device;
  // With a select mask of 0x07, for example, device 0x52 leaves 0x02 set and is refused, and the
  // message suggests 0x50.
  if ((setup.device & chip.select_mask) != 0) {
    throw bad_usage("--device: " + o.device_text + " has block-select bits set (" +
                    hex(setup.device & chip.select_mask) +
                    "), which choose the memory block of a " + std::string(chip.name) +
                    "; give the device address with them zero, such as " +
                    hex(setup.device & ~chip.select_mask));
  }
  // The chip's own page size holds unless --page was given; a page as large as the whole chip is
  // still accepted.
  setup.page = chip.page;
  if (o.page) {
    if (*o.page > chip.size) {
      throw bad_usage("--page: " + o.page_text + " is larger than the " + std::string(chip.name) +
                      " (" + std::to_string(chip.size) + " bytes)");
    }
    setup.page = *o.page;
  }
  if (o.counter) {
    // Addresses count from zero, so the size itself is already outside: a 256-byte chip takes 0x0
    // to 0xff.
    if (*o.counter >= chip.size) {
      throw bad_usage("--counter: " + o.counter_text + " is outside the " + std::string(chip.name) +
                      " (0x0.." + hex(chip.size - 1) + ")");
    }
    setup.counter = static_cast<std::uint32_t>(*o.counter);
  }
  setup.fill = o.fill;
  return setup;
}

}  // namespace i2c::tool
