/*
 * Registers --pec, --profile and the device option on a CLI11 command and turns their text into
 * the setup in the caller's SmbusProfiles. The option callbacks write into that object while the
 * command line is parsed, so it must outlive the command's parsing. Both profile options share one
 * lookup: a built-in name first, then a TOML file, whose profile is kept in `files` and pointed at
 * from the setup.
 */
#include "tool/smbus_options.h"

#include <CLI/CLI.hpp>

#include "io/file_error.h"
#include "io/input_file.h"
#include "tool/cli_values.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

namespace smbus = analysis::smbus;

std::string builtin_names() {
  std::string names;
  for (std::string_view n : smbus::builtin_profile_names()) {
    names += (names.empty() ? "" : ", ") + std::string(n);
  }
  return names;
}

// A built-in name wins before the text is looked at as a file name. For a file the result points
// into profiles.files, so it is good only as long as that deque is.
const smbus::Profile* profile_named(const std::string& text, const std::string& option,
                                    SmbusProfiles& profiles) {
  if (const smbus::Profile* builtin = smbus::builtin_profile(text)) return builtin;
  // The suffix must follow at least one character and match in case: "a.toml" is a file, ".toml"
  // and "a.TOML" are not.
  const bool is_file = text.size() > 5 && text.compare(text.size() - 5, 5, ".toml") == 0;
  if (!is_file) {
    throw bad_usage(option + " " + text + ": no such profile; the built-in ones are " +
                    builtin_names() + ", or give a FILE.toml");
  }
  try {
    // Appending to a deque leaves its other elements where they are, so pointers already put in
    // the setup stay good when a further file is read; a vector could move them.
    profiles.files.push_back(smbus::read_profile(io::path_of(text)));
  } catch (const io::FileError& e) {
    throw ToolError(ExitStatus::BadUsage, e.what());  // a profile is part of the command line
  }
  return &profiles.files.back();
}

}  // namespace

void add_smbus_options(CLI::App& command, SmbusProfiles& profiles,
                       const std::string& device_option) {
  smbus::SmbusSetup& setup = profiles.setup;
  command
      .add_option_function<std::string>(
          "--pec",
          [&setup](const std::string& pec) {
            setup.pec = pec == "on"    ? smbus::PecMode::On
                        : pec == "off" ? smbus::PecMode::Off
                                       : smbus::PecMode::Auto;
          },
          "Where a profile does not give the length: auto (the last byte is a PEC when "
          "it matches), on (always), off (never)")
      ->check(CLI::IsMember({"auto", "on", "off"}))
      ->default_str("auto");
  command
      .add_option_function<std::string>(
          "--profile",
          unless_help<std::string>(command,
                                   [&profiles](const std::string& text) {
                                     if (!text.empty()) {
                                       profiles.setup.every =
                                           profile_named(text, "--profile", profiles);
                                     }
                                   }),
          "The SMBus profile for every address " + device_option +
              " does not give: a TOML file of your own (FILE.toml) or a built-in one: " +
              builtin_names())
      ->type_name("NAME|FILE.toml");
  command
      .add_option_function<std::vector<std::string>>(
          device_option,
          unless_help<std::vector<std::string>>(
              command,
              [&profiles, option = device_option](const std::vector<std::string>& devices) {
                for (const std::string& device : devices) {
                  const std::size_t equals = device.find('=');
                  // Refuses an empty profile too: in "0x0B=" the '=' is at 4 and the size is 5.
                  if (equals == std::string::npos || equals + 1 == device.size()) {
                    throw bad_usage(option + " " + device +
                                    ": give ADDR=NAME or ADDR=FILE.toml, as 0x0B=sbs");
                  }
                  const unsigned address = parse_address7(device.substr(0, equals), option, true);
                  // A repeated address is refused before its profile is looked up, so the later
                  // one never silently replaces the earlier.
                  if (profiles.setup.devices[address] != nullptr) {
                    throw bad_usage(option + " " + device + ": that address has a profile already");
                  }
                  // Only the first '=' splits the text, so a file name may hold one:
                  // "0x40=a=b.toml" reads "a=b.toml".
                  profiles.setup.devices[address] =
                      profile_named(device.substr(equals + 1), option, profiles);
                }
              }),
          "The SMBus profile of one device, as 0x0B=sbs or 0x40=board.toml; may be "
          "repeated")
      ->type_name("ADDR=NAME|FILE.toml");
}

// --pec alone does not count: only the profile pointers are looked at.
bool SmbusProfiles::given() const {
  if (setup.every != nullptr) return true;
  for (const smbus::Profile* p : setup.devices) {
    if (p != nullptr) return true;
  }
  return false;
}

}  // namespace i2c::tool
