// File names in any script, in and out: every subcommand run on a capture named データ and writing
// 出力 gives what it gives with ASCII names, under exactly those names, and its messages show them
// as UTF-8. On Windows this goes through the wide command line and the wide file names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace i2c::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(I2C_SOURCE_DIR);

// The stems the arguments spell as {in}, {out}, {map}, {rep}: ASCII, and Japanese.
struct Stem {
  const char* key;
  const char* ascii;
  const char* japanese;  // UTF-8
};
constexpr Stem kStems[] = {{"{in}", "in", "データ"},
                           {"{out}", "out", "出力"},
                           {"{map}", "map", "地図"},
                           {"{rep}", "rep", "報告"}};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

std::string spelled(std::string text, bool japanese) {
  for (const Stem& s : kStems) replace_all(text, s.key, japanese ? s.japanese : s.ascii);
  return text;
}

// What Japanese text says once its names are read as their ASCII twins.
std::string as_ascii(std::string text) {
  for (const Stem& s : kStems) replace_all(text, s.japanese, s.ascii);
  return text;
}

// A name from UTF-8 as the file system spells it: wide on Windows.
fs::path named(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_of(const fs::path& name) {
  const std::u8string text = name.u8string();
  return std::string(text.begin(), text.end());
}

// The capture the subcommands read, raw samples of it for convert, a sigrok session and an SMBus
// profile.
void write_inputs(const TempDir& dir, bool japanese) {
  const std::string words = read_file(kSource / "examples" / "tmp_ravu.bin");
  write_file(dir.path() / named(spelled("{in}.bin", japanese)), words);
  std::string raw;
  for (std::size_t i = 0; i < words.size(); i += 2) raw += words[i];
  write_file(dir.path() / named(spelled("{in}.raw", japanese)), raw);
  write_file(dir.path() / named(spelled("{in}.toml", japanese)),
             "name = \"x\"\n[[command]]\ncode = 0x00\nname = \"A\"\ntype = \"read byte\"\n");
  write_file(dir.path() / named(spelled("{in}.sr", japanese)),
             read_file(kSource / "tests" / "tool" / "captures" / "pca9571_simple.sr"));
}

// A run in a fresh folder: its answer, its messages, and every file there but the inputs, by name.
struct Outcome {
  ToolResult result;
  std::vector<std::pair<std::string, std::string>> files;
};

Outcome run(const std::vector<std::string>& args, bool japanese) {
  TempDir dir;
  write_inputs(dir, japanese);
  std::vector<std::string> spelled_args;
  for (const std::string& a : args) spelled_args.push_back(spelled(a, japanese));
  Outcome o;
  o.result = run_tool(I2C_CAPTURE_PROGRAM, spelled_args, dir.path());
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = utf8_of(entry.path().filename());
    if (name.rfind(spelled("{in}.", japanese), 0) == 0) continue;
    o.files.emplace_back(name, read_file(entry.path()));
  }
  // In the order of the ASCII twins' names, so that both runs list their files alike.
  std::sort(o.files.begin(), o.files.end(),
            [](const auto& a, const auto& b) { return as_ascii(a.first) < as_ascii(b.first); });
  return o;
}

TEST(WideNames, EverySubcommandReadsAndWritesJapaneseNames) {
  const std::vector<std::vector<std::string>> cases = {
      {"transfers", "{in}.bin"},
      {"transfers", "{in}.bin", "-o", "{out}.txt"},
      {"transfers", "{in}.sr", "-o", "{out}.txt"},
      {"decode", "{in}.bin", "-o", "{out}.txt"},
      {"eeprom", "{in}.bin", "--chip", "24c02", "-o", "{out}.bin", "--map", "{map}.txt", "--report",
       "{rep}.txt"},
      {"timing", "{in}.bin", "--samplerate", "1M", "-o", "{out}.txt"},
      {"smbus", "{in}.bin", "--profile", "{in}.toml", "-o", "{out}.txt"},
      {"report", "{in}.bin", "--samplerate", "1M", "-o", "{out}.html"},
      {"export", "{in}.bin", "--samplerate", "1M", "-o", "{out}.vcd"},
      {"convert", "{in}.raw", "--format", "raw", "--unitsize", "1", "--scl", "0", "--sda", "1",
       "-o", "{out}.bin"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    const Outcome ascii = run(args, false);
    const Outcome japanese = run(args, true);
    ASSERT_EQ(ascii.result.status, 0) << ascii.result.err;
    EXPECT_EQ(japanese.result.status, 0) << japanese.result.err;
    EXPECT_EQ(as_ascii(japanese.result.out), ascii.result.out);
    EXPECT_EQ(as_ascii(japanese.result.err), ascii.result.err);
    // Each output under its own name, nothing under a name garbled on the way.
    ASSERT_EQ(japanese.files.size(), ascii.files.size());
    for (std::size_t i = 0; i < ascii.files.size(); ++i) {
      EXPECT_EQ(as_ascii(japanese.files[i].first), ascii.files[i].first);
      EXPECT_EQ(as_ascii(japanese.files[i].second), ascii.files[i].second)
          << japanese.files[i].first;
    }
  }
}

// Messages name the file as it was typed, in UTF-8 on a pipe or in a file.
TEST(WideNames, MessagesShowTheNameAsTyped) {
  TempDir dir;
  write_inputs(dir, true);
  const ToolResult missing = run_tool(I2C_CAPTURE_PROGRAM, {"transfers", "無い.bin"}, dir.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.rfind("i2c-capture: 無い.bin: cannot open: ", 0), 0u) << missing.err;

  const ToolResult itself =
      run_tool(I2C_CAPTURE_PROGRAM, {"transfers", "データ.bin", "-o", "./データ.bin"}, dir.path());
  EXPECT_EQ(itself.status, 2);
  EXPECT_NE(itself.err.find("-o ./データ.bin: that is the capture itself"), std::string::npos)
      << itself.err;

  const ToolResult no_folder =
      run_tool(I2C_CAPTURE_PROGRAM, {"transfers", "データ.bin", "-o", "無い/出力.txt"}, dir.path());
  EXPECT_EQ(no_folder.status, 1);
  EXPECT_EQ(no_folder.err.rfind("i2c-capture: 無い/出力.txt: ", 0), 0u) << no_folder.err;
}

}  // namespace
}  // namespace i2c::testing
