/*
 * Registers the subcommands on the app one after another; the order of the calls sets the help's
 * order.
 */
#include "tool/commands.h"

namespace i2c::tool {

void add_all_commands(CLI::App& app) {
  add_convert_command(app);
  add_export_command(app);
  add_transfers_command(app);
  add_eeprom_command(app);
  add_decode_command(app);
  add_timing_command(app);
  add_report_command(app);
  add_smbus_command(app);
}

}  // namespace i2c::tool
