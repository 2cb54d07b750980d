#include <CLI/CLI.hpp>

#include "tool/commands.h"
#include "tool/tool_error.h"

namespace i2c::tool {

void add_convert_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand("convert", "(not built yet)");
  command->callback([] { throw bad_usage("convert: not built yet"); });
}

}  // namespace i2c::tool
