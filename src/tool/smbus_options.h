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

struct SmbusOptionText {
  std::string pec = "auto";
  std::string profile;
  std::vector<std::string> devices;
  std::string device_option;  // its name, for the messages
};

void add_smbus_options(CLI::App& command, SmbusOptionText& text, const std::string& device_option);

// The setup the options give, pointing into `files`, the profiles read from TOML. Usage errors
// (exit 2) for an unknown profile name, a profile file that cannot be read or is wrong (naming
// the file and line), a device without '=' or an address beyond 0x7F.
struct SmbusProfiles {
  analysis::smbus::SmbusSetup setup;
  std::deque<analysis::smbus::Profile> files;
  bool given() const;  // a profile for some address
};
void read_smbus_options(const SmbusOptionText& text, SmbusProfiles& profiles);

}  // namespace i2c::tool
