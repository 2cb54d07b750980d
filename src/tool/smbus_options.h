// The options that give SMBus devices their profiles, read the same way by smbus and report:
// --pec, --profile and the device option (smbus's --device, report's --smbus-device, beside the
// EEPROM's --device).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "analysis/smbus/smbus_profile.h"
#include "analysis/smbus/smbus_transactions.h"

namespace CLI {
class App;
}

namespace i2c::tool {

// The setup the options give, filled as the command line is parsed, pointing into `files`, the
// profiles read from TOML. Usage errors (exit 2) for an unknown profile name, a profile file that
// cannot be read or is wrong (naming the file and line), a device without '=' or an address
// beyond 0x7F.
struct SmbusProfiles {
  analysis::smbus::SmbusSetup setup;
  std::deque<analysis::smbus::Profile> files;
  bool given() const;  // a profile for some address
};

// `device_option`: smbus's --device, report's --smbus-device.
void add_smbus_options(CLI::App& command, SmbusProfiles& profiles,
                       const std::string& device_option);

}  // namespace i2c::tool
