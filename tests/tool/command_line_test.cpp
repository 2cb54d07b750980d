// i2c-capture's command line as a user meets it: help, version and exit statuses.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/tool_runner.h"
#include "tool/subcommands.h"

namespace i2c::testing {
namespace {

TEST(CommandLine, HelpVersionAndUsageErrors) {
  TempDir dir;
  const auto help = run_tool(I2C_CAPTURE_PROGRAM, {"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  std::string listed;
  for (const std::string& command : subcommand_names()) {
    listed += (listed.empty() ? "" : ", ") + command;
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
    EXPECT_EQ(run_tool(I2C_CAPTURE_PROGRAM, {command, "--help"}, dir.path()).status, 0) << command;
  }
  const auto version = run_tool(I2C_CAPTURE_PROGRAM, {"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("i2c-capture ", 0), 0u) << version.out;

  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{}, {"no-such-command"}, {"--no-such-option"}}) {
    const auto r = run_tool(I2C_CAPTURE_PROGRAM, bad, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(r.err.empty());
  }
  const auto unknown = run_tool(I2C_CAPTURE_PROGRAM, {"frob"}, dir.path());
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err,
            "i2c-capture: unknown subcommand \"frob\"; the subcommands are " + listed + "\n");
}

}  // namespace
}  // namespace i2c::testing
