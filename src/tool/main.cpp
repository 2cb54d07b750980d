// i2c-capture: the companion tool's entry point. The subcommands (tool/commands.h) add themselves;
// here the command line is parsed once and every error ends in one line on stderr and its status.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cores/thread_policy.h"
#include "platform/arguments.h"
#include "platform/terminal.h"
#include "tool/commands.h"
#include "tool/tool_error.h"

#ifndef I2C_VERSION
// Used when the build defines no version. It must be a string literal, because the version flag
// joins it to the program name at compile time.
#define I2C_VERSION "unknown"
#endif

namespace {

// Flushes standard output first, so that the message follows what was already printed, and gives
// the exit status that the error carries.
int report(const i2c::tool::ToolError& e) {
  std::fflush(stdout);
  std::fprintf(stderr, "i2c-capture: %s\n", e.what());
  return static_cast<int>(e.status());
}

// With --verbose: how many threads the work had (1: in order, on one).
void say_threads(const CLI::App& app) {
  for (const CLI::App* command : app.get_subcommands()) {
    const CLI::Option* verbose = command->get_option_no_throw("--verbose");
    if (verbose == nullptr || verbose->count() == 0) continue;
    const unsigned threads = std::max(1u, i2c::cores::most_workers());
    std::fprintf(stderr, "i2c-capture: worked on %u thread%s\n", threads, threads == 1 ? "" : "s");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Every text is UTF-8 from here on: the arguments (file names in any script), the messages.
  const i2c::platform::Utf8Console console;
  const std::vector<std::string> arguments = i2c::platform::utf8_arguments(argc, argv);
  std::vector<const char*> utf8_argv;
  for (const std::string& a : arguments) utf8_argv.push_back(a.c_str());
  const int count = static_cast<int>(utf8_argv.size());
  utf8_argv.push_back(nullptr);

  CLI::App app{
      "Companion of i2c-decode: converts logic-analyzer captures (sigrok, Saleae, VCD) into its "
      "capture format and back to VCD, lists the transfers of a capture, rebuilds a serial "
      "EEPROM's content at its addresses, checks the bus timing, writes i2c-decode's event "
      "lines, draws a report and reads SMBus transactions.",
      "i2c-capture"};
  app.set_version_flag("--version", "i2c-capture " I2C_VERSION);
  app.require_subcommand(1);
  app.footer(
      "Exit status: 0 on success, 1 when an input cannot be read or is malformed, or an output "
      "cannot be written, 2 for a bad command line (3 from timing --fail-on-violation when a limit "
      "is violated).\nRun 'i2c-capture SUBCOMMAND --help' for "
      "the options of each subcommand.");
  i2c::tool::add_all_commands(app);

  // CLI11 would only say that a subcommand is required.
  if (count > 1 && utf8_argv[1][0] != '-') {
    std::string names;
    bool known = false;
    for (const CLI::App* command : app.get_subcommands({})) {
      known = known || command->check_name(utf8_argv[1]);
      names += (names.empty() ? "" : ", ") + command->get_name();
    }
    if (!known) {
      std::fprintf(stderr, "i2c-capture: unknown subcommand \"%s\"; the subcommands are %s\n",
                   utf8_argv[1], names.c_str());
      return static_cast<int>(i2c::tool::ExitStatus::BadUsage);
    }
  }
  try {
    app.parse(count, utf8_argv.data());  // runs the chosen subcommand
    say_threads(app);
  } catch (const CLI::ParseError& e) {
    // --help and --version come this way too, with status 0.
    return app.exit(e) == 0 ? 0 : static_cast<int>(i2c::tool::ExitStatus::BadUsage);
  } catch (const i2c::tool::OutputClosed&) {
    std::fflush(stdout);
    return static_cast<int>(i2c::tool::ExitStatus::BadInput);
  } catch (const i2c::tool::ToolError& e) {
    return report(e);
  } catch (const i2c::io::FileError& e) {
    return report(i2c::tool::tool_error_of(e));
  } catch (const i2c::io::RequestError& e) {
    return report(i2c::tool::tool_error_of(e));
  } catch (const i2c::capture::SettingError& e) {
    return report(i2c::tool::tool_error_of(e));
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "i2c-capture: out of memory\n");
    return static_cast<int>(i2c::tool::ExitStatus::BadInput);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "i2c-capture: %s\n", e.what());
    return static_cast<int>(i2c::tool::ExitStatus::BadInput);
  }
  return 0;
}
