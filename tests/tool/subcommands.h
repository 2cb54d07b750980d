// The names of i2c-capture's subcommands, from the list the program itself adds them from, so
// that tests of the help, the completion and the man page cover every one.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "tool/commands.h"

namespace i2c::testing {

inline std::vector<std::string> subcommand_names() {
  CLI::App app;
  tool::add_all_commands(app);
  std::vector<std::string> names;
  for (const CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
  return names;
}

}  // namespace i2c::testing
