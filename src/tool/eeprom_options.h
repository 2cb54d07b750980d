// The options that describe an EEPROM, --chip, --device, --page, --counter and --fill, read in one
// place for every subcommand that rebuilds one (eeprom, report), with the same messages.
#pragma once

#include <string>

#include "analysis/eeprom/eeprom_image.h"

namespace i2c::tool {

struct EepromChoice {
  std::string chip;
  std::string device = "0x50";
  std::string page;
  std::string counter;  // empty when the subcommand has none
  std::string fill = "0xFF";
};

// The setup the options give; a usage error naming the option that will not do.
analysis::EepromSetup eeprom_setup(const EepromChoice& choice);

}  // namespace i2c::tool
