// The subcommands of i2c-capture; each adds itself, its options and its work to the command line.
#pragma once

namespace CLI {
class App;
}

namespace i2c::tool {

void add_convert_command(CLI::App& app);
void add_export_command(CLI::App& app);
void add_transfers_command(CLI::App& app);
void add_eeprom_command(CLI::App& app);
void add_timing_command(CLI::App& app);

}  // namespace i2c::tool
