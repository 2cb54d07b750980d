// The bash completion of i2c-capture, sourced in bash and called as bash calls it, with the built
// tool: what it offers is read from the tool's own help.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tool_runner.h"
#include "tool/subcommands.h"

namespace i2c::testing {
namespace {

// The words after the tool's name as bash splits the command line (it splits at "="), the last
// one the word being completed; the offers, one a line.
std::vector<std::string> complete(const std::vector<std::string>& words) {
  std::vector<std::string> args{
      "-c",
      "source \"$0\" && COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && _i2c_capture && "
      "printf '%s\\n' \"${COMPREPLY[@]}\"",
      I2C_COMPLETION_SCRIPT, I2C_CAPTURE_PROGRAM};
  args.insert(args.end(), words.begin(), words.end());
  TempDir dir;
  const auto r = run_tool("/bin/bash", args, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> offers;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) offers.push_back(line);
  return offers;
}

bool offers(const std::vector<std::string>& all, const std::string& word) {
  for (const auto& w : all)
    if (w == word) return true;
  return false;
}

TEST(Completion, OffersWhatTheHelpLists) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> offered;
    std::vector<std::string> not_offered;
  };
  const std::vector<Case> cases = {
      {{""}, subcommand_names(), {"--help"}},
      {{"tr"}, {"transfers"}, {"convert"}},
      {{"decode", "--"}, {"--crlf", "--output"}, {"--chip", "--format"}},
      {{"-"}, {"--help", "--version"}, {"convert"}},
      {{"convert", "--f"}, {"--format"}, {"--scl"}},
      {{"eeprom", "--"}, {"--chip", "--report"}, {"--format", "--version"}},
      {{"convert", "--format", ""}, {"sr", "vcd", "saleae-csv", "saleae-bin", "raw"}, {"text"}},
      {{"convert", "--format", "=", "s"}, {"sr", "saleae-csv"}, {"vcd"}},
      {{"transfers", "-o", "out.csv", "--format", ""}, {"text", "csv", "jsonl"}, {"sr"}},
      // Chip names from the end of the option's description.
      {{"eeprom", "--chip", "24cm"}, {"24cm01", "24cm02"}, {"24c02"}},
      {{"eeprom", "--chip", ""}, {"24c01", "24c512", "24c1025", "24LC64"}, {"required"}},
      // Part numbers from the help's own line of them.
      {{"eeprom", "--chip", "24LC"}, {"24LC64", "24LC02B", "24LC1025"}, {"24AA64", "24c64"}},
      {{"report", "--chip", "AT24C02"}, {"AT24C02", "AT24C02D"}, {"AT24C01A"}},
      {{"eeprom", "--ch"}, {"--chip"}, {"--counter"}},
      // The built-in profiles, and the PEC modes.
      {{"smbus", "--profile", ""}, {"pmbus", "sbs", "mlx90614"}, {"FILE.toml"}},
      {{"smbus", "--pec", ""}, {"auto", "on", "off"}, {"pmbus"}},
      // A value the help lists none for, and a file operand: left to file name completion.
      {{"convert", "--samplerate", ""}, {}, {"--format", "convert"}},
      {{"convert", "run.sr", ""}, {}, {"convert", "--format"}},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& w : c.words) line += " " + w;
    const auto got = complete(c.words);
    for (const auto& w : c.offered)
      EXPECT_TRUE(offers(got, w)) << "i2c-capture" << line << ": " << w;
    for (const auto& w : c.not_offered)
      EXPECT_FALSE(offers(got, w)) << "i2c-capture" << line << ": " << w;
    if (c.offered.empty()) {
      EXPECT_TRUE(got.empty()) << "i2c-capture" << line;
    }
  }
}

}  // namespace
}  // namespace i2c::testing
