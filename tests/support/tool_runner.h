// Runs the built i2c-capture (or any program) with arguments, in a folder, with no terminal and
// standard input empty, and keeps its standard output, standard error and exit status.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace i2c::testing {

struct ToolResult {
  bool exited = false;  // ended by returning from main or exit, not by a signal
  int status = -1;
  std::string out;
  std::string err;
};

ToolResult run_tool(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& dir);

}  // namespace i2c::testing
