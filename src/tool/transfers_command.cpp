#include <CLI/CLI.hpp>

#include "tool/commands.h"
#include "tool/tool_error.h"

namespace i2c::tool {

void add_transfers_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand("transfers", "(not built yet)");
  command->callback([] { throw bad_usage("transfers: not built yet"); });
}

}  // namespace i2c::tool
