// The subcommands of i2c-capture; each adds itself, its options and its work to the command line.
#pragma once

#include <filesystem>

#include "capture/capture_input.h"
#include "capture/formats.h"

namespace CLI {
class App;
}

namespace i2c::tool {

void add_convert_command(CLI::App& app);
void add_export_command(CLI::App& app);
void add_transfers_command(CLI::App& app);
void add_eeprom_command(CLI::App& app);
void add_decode_command(CLI::App& app);
void add_timing_command(CLI::App& app);
void add_report_command(CLI::App& app);
void add_smbus_command(CLI::App& app);

// Every subcommand above, in the order the help lists them: the one list that main and the tests
// of the help, the completion and the man page share.
void add_all_commands(CLI::App& app);

// The input's format as its name or first bytes show it; a usage error (asking for --format) when
// they do not tell, bad input when there is no such file or folder.
capture::InputFormat detect_input_format(const capture::CaptureInput& input);

}  // namespace i2c::tool
