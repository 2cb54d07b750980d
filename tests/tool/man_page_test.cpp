// The man pages: i2c-capture's, made from the help at build time, documents every subcommand's
// options; both render without warnings where man is installed.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "support/tool_runner.h"
#include "tool/subcommands.h"

namespace i2c::testing {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ManPage, ToolPageHasEverySubcommandsOptions) {
  if (std::string(I2C_CAPTURE_MAN_PAGE).empty()) GTEST_SKIP() << "built without help2man";
  const std::string page = read_text(I2C_CAPTURE_MAN_PAGE);
  EXPECT_NE(page.find(".TH I2C-CAPTURE \"1\""), std::string::npos);
  // Every subcommand, and options only subcommands have, as roff writes them.
  for (const std::string& command : subcommand_names())
    EXPECT_NE(page.find("i2c\\-capture " + command), std::string::npos) << command;
  for (const char* text :
       {"\\-\\-unitsize", "\\-\\-chip", "\\-\\-report", "\\-\\-crlf", ".SH \"SEE ALSO\""})
    EXPECT_NE(page.find(text), std::string::npos) << text;
}

// The reference beyond the options comes from man/i2c-capture.h2m: the inputs, the outputs, a
// section for every subcommand, and examples.
TEST(ManPage, ToolPageHasTheReference) {
  if (std::string(I2C_CAPTURE_MAN_PAGE).empty()) GTEST_SKIP() << "built without help2man";
  const std::string page = read_text(I2C_CAPTURE_MAN_PAGE);
  for (const char* section : {".SH INPUTS", ".SH OUTPUTS", ".SH \"EXIT STATUS\"", ".SH EXAMPLES"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
  for (std::string command : subcommand_names()) {
    for (char& c : command) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(page.find("\n.SH " + command + "\n"), std::string::npos) << command;
  }
}

TEST(ManPage, PagesRenderWithoutWarnings) {
  const std::filesystem::path man = "/usr/bin/man";
  if (!std::filesystem::exists(man)) GTEST_SKIP() << "no man here";
  TempDir dir;
  for (const std::string& page :
       {std::string(I2C_SOURCE_DIR "/man/i2c-decode.1"), std::string(I2C_CAPTURE_MAN_PAGE)}) {
    if (page.empty()) continue;
    const auto r = run_tool(man.string(), {"--warnings", "-E", "UTF-8", "-l", page}, dir.path());
    EXPECT_EQ(r.status, 0) << page;
    EXPECT_EQ(r.err, "") << page;
    EXPECT_NE(r.out.find("SYNOPSIS"), std::string::npos) << page;
  }
}

}  // namespace
}  // namespace i2c::testing
