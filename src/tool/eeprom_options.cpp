#include "tool/eeprom_options.h"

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

analysis::EepromSetup eeprom_setup(const EepromChoice& o) {
  const analysis::EepromChip* chip = analysis::find_eeprom_chip(o.chip);
  if (chip == nullptr) {
    throw bad_usage("--chip: " + analysis::unknown_chip_text(o.chip));
  }
  analysis::EepromSetup setup;
  setup.chip = *chip;
  setup.device = parse_address7(o.device, "--device");
  if ((setup.device & chip->select_mask) != 0) {
    throw bad_usage("--device: " + o.device + " has block-select bits set (" +
                    hex(setup.device & chip->select_mask) +
                    "), which choose the memory block of a " + std::string(chip->name) +
                    "; give the device address with them zero, such as " +
                    hex(setup.device & ~chip->select_mask));
  }
  setup.page = chip->page;
  if (!o.page.empty()) {
    const std::uint64_t page = parse_number(o.page, "--page", UINT32_MAX);
    if (page == 0 || (page & (page - 1)) != 0) {
      throw bad_usage("--page: " + o.page + " is not a power of two");
    }
    if (page > chip->size) {
      throw bad_usage("--page: " + o.page + " is larger than the " + std::string(chip->name) +
                      " (" + std::to_string(chip->size) + " bytes)");
    }
    setup.page = static_cast<std::uint32_t>(page);
  }
  if (!o.counter.empty()) {
    const std::uint64_t counter = parse_number(o.counter, "--counter", UINT64_MAX);
    if (counter >= chip->size) {
      throw bad_usage("--counter: " + o.counter + " is outside the " + std::string(chip->name) +
                      " (0x0.." + hex(chip->size - 1) + ")");
    }
    setup.counter = static_cast<std::uint32_t>(counter);
  }
  setup.fill = static_cast<std::uint8_t>(parse_number(o.fill, "--fill", 0xff));
  return setup;
}

}  // namespace i2c::tool
