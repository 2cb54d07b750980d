// i2c-capture timing end to end: the rate it needs, its JSON read back, its exit statuses and
// outputs; and whole-hertz rates in-process.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/capture_builder.h"
#include "support/temp_dir.h"
#include "support/timed_bus.h"
#include "support/tool_runner.h"
#include "tool/cli_values.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

using testing::BusTimes;
using testing::TempDir;

// At 1 MHz, 40 samples of everything pass Standard-mode.
std::string bus_bytes(const BusTimes& times = {}) {
  return testing::to_file_bytes(testing::timed_bus_words(times));
}

// Runs the tool inside the caller's folder, so a test can name further files there and read them
// back afterwards. cap.bin is written anew on each call, which lets several calls share one
// folder. The subcommand and the capture go in front of args, so a test case lists its options
// alone.
testing::ToolResult timing(const std::string& capture_bytes, std::vector<std::string> args,
                           const TempDir& dir) {
  testing::write_file(dir / "cap.bin", capture_bytes);
  args.insert(args.begin(), {"timing", "cap.bin"});
  return testing::run_tool(I2C_CAPTURE_PROGRAM, args, dir.path());
}

// For tests that need just the exit status and the two output streams: the folder is local to this
// call, so a file the tool writes there cannot be reached through the result.
testing::ToolResult timing(const std::string& capture_bytes, std::vector<std::string> args) {
  TempDir dir;
  return timing(capture_bytes, std::move(args), dir);
}

TEST(TimingCommand, RefusesToGuessTheSampleRate) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  // A rate passes when it comes to a whole number of hertz, not when it is typed without a
  // fraction: 12.5M is 12,500,000 Hz, while 1.0000001M is 1,000,000.1 Hz. The accepted case looks
  // for an empty text, which is found in whatever the tool printed, so there the status alone
  // decides. The last case has a good rate, so that the mode is what gets refused.
  const Case cases[] = {
      {{}, 2, "the sample rate is required"},
      {{"--samplerate", "12.5"}, 2, "no whole number of Hz"},
      {{"--samplerate", "1.0000001M"}, 2, "no whole number of Hz"},
      {{"--samplerate", "fast"}, 2, "is not a sample rate"},
      {{"--samplerate", "12.5M"}, 0, ""},
      {{"--samplerate", "1 MHz", "--mode", "turbo"}, 2, "turbo"},
  };
  for (const Case& c : cases) {
    const auto r = timing(bus_bytes(), c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST(TimingCommand, WholeRatesInHertz) {
  const auto whole = [](const char* text) { return whole_rate(parse_rate(text), text); };
  EXPECT_EQ(whole("12.5M"), 12'500'000u);
  EXPECT_EQ(whole("8MHz"), 8'000'000u);
  EXPECT_EQ(whole("1.5 MHz"), 1'500'000u);
  EXPECT_EQ(whole("250k"), 250'000u);
  EXPECT_EQ(whole("100"), 100u);
  EXPECT_EQ(whole("8.000"), 8u);
  EXPECT_EQ(whole("2.5 GHz"), 2'500'000'000u);
  EXPECT_EQ(whole("8M "), 8'000'000u);  // not 8 Hz
  for (const char* refused : {"0", "0.5", "1.2345k", "2000000000G", "-1"}) {
    EXPECT_THROW(whole(refused), ToolError) << refused;
  }
}

TEST(TimingCommand, JsonHasEveryParameterInTableOrderAndEveryViolationInSampleOrder) {
  BusTimes t;
  t.buf = 2;     // 2 us: too short for Standard-mode's 4.7 us
  t.su_dat = 0;  // SDA set in the sample where SCL rises: a data bit, with --same-sample data
  const auto r =
      timing(bus_bytes(t), {"--samplerate", "1M", "--format", "json", "--same-sample", "data"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto json = nlohmann::json::parse(r.out);
  EXPECT_EQ(json["rate"], 1'000'000);
  EXPECT_EQ(json["mode"], "standard");
  const std::vector<std::string> names = {"f_SCL",    "t_HD;STA", "t_LOW",    "t_HIGH",
                                          "t_SU;STA", "t_SU;DAT", "t_SU;STO", "t_BUF",
                                          "t_VD;DAT", "t_VD;ACK", "t_HD;DAT"};
  ASSERT_EQ(json["parameters"].size(), names.size());
  std::uint64_t violations = 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const auto& p = json["parameters"][k];
    EXPECT_EQ(p["name"], names[k]);
    violations += p["violations"].get<std::uint64_t>();
  }
  const auto& f_scl = json["parameters"][0];
  EXPECT_DOUBLE_EQ(f_scl["limit_s"].get<double>(), 1e-5);  // 1 / 100 kHz
  EXPECT_EQ(f_scl["kind"], "min");
  EXPECT_EQ(f_scl["median_samples"], 80);
  const auto& su_dat = json["parameters"][5];
  EXPECT_DOUBLE_EQ(su_dat["limit_s"].get<double>(), 250e-9);
  EXPECT_EQ(su_dat["min_samples"], 0);
  // 0 samples are a true set-up time of less than 1 us: neither passed nor failed.
  EXPECT_EQ(su_dat["violations"], 0);
  EXPECT_EQ(su_dat["marginal"], su_dat["count"]);
  const auto& vd_dat = json["parameters"][8];
  EXPECT_EQ(vd_dat["kind"], "max");
  const auto& hd_dat = json["parameters"][10];
  EXPECT_TRUE(hd_dat["limit_s"].is_null());
  EXPECT_TRUE(hd_dat["kind"].is_null());
  EXPECT_EQ(json["parameters"][7]["violations"], 1);  // t_BUF

  const auto& list = json["violations"];
  ASSERT_EQ(list.size(), violations);
  std::uint64_t before = 0;
  bool buf_listed = false;
  for (const auto& v : list) {
    const auto sample = v["sample"].get<std::uint64_t>();
    EXPECT_GE(sample, before);
    before = sample;
    EXPECT_DOUBLE_EQ(v["time_s"].get<double>(), static_cast<double>(sample) / 1e6);
    if (v["parameter"] == "t_BUF") {
      EXPECT_EQ(v["samples"], 2);
      buf_listed = true;
    }
  }
  EXPECT_TRUE(buf_listed);
}

TEST(TimingCommand, EmptyCaptureGivesEveryCountZeroAndNoFigures) {
  // A sample is two bytes, so the single byte is half a sample and counts as no sample at all.
  // Counts are then 0 while the figures are null, since nothing was measured, and the mode is
  // Standard-mode although there is no clock to choose it by.
  for (const std::string& capture : {std::string(), std::string(1, '\x03')}) {
    const auto r = timing(capture, {"--samplerate", "8M", "--format", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["mode"], "standard");
    ASSERT_EQ(json["parameters"].size(), 11u);
    for (const auto& p : json["parameters"]) {
      EXPECT_EQ(p["count"], 0);
      EXPECT_TRUE(p["min_samples"].is_null());
      EXPECT_TRUE(p["median_samples"].is_null());
      EXPECT_TRUE(p["max_samples"].is_null());
      EXPECT_EQ(p["violations"], 0);
      EXPECT_EQ(p["marginal"], 0);
    }
    EXPECT_TRUE(json["violations"].empty());
  }
}

TEST(TimingCommand, ViolationsFailOnlyWhenAskedAndTheVerdictNamesThem) {
  BusTimes t;
  t.buf = 2;
  const std::string violated = bus_bytes(t);
  const std::string clean = bus_bytes();
  EXPECT_EQ(timing(clean, {"--samplerate", "1M", "--fail-on-violation"}).status, 0);
  EXPECT_EQ(timing(violated, {"--samplerate", "1M"}).status, 0);
  const auto r = timing(violated, {"--samplerate", "1M", "--fail-on-violation"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("\n1 parameter violated: t_BUF once\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "i2c-capture: timing: 1 parameter violated: t_BUF once (--fail-on-violation)\n");
  EXPECT_NE(r.out.find("mode: Standard-mode, for the highest SCL clock measured, 12.5 kHz"),
            std::string::npos)
      << r.out;
  // Under Fast-mode 2 us is bus free time enough.
  EXPECT_EQ(
      timing(violated, {"--samplerate", "1M", "--mode", "fast", "--fail-on-violation"}).status, 0);
}

TEST(TimingCommand, OutputFileIsTheStandardOutputAndDashIsStandardOutput) {
  TempDir dir;
  const auto to_stdout = timing(bus_bytes(), {"--samplerate", "1M"}, dir);
  ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
  const auto dash = timing(bus_bytes(), {"--samplerate", "1M", "-o", "-"}, dir);
  EXPECT_EQ(dash.out, to_stdout.out);
  const auto to_file = timing(bus_bytes(), {"--samplerate", "1M", "-o", "out.txt"}, dir);
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(testing::read_file(dir / "out.txt"), to_stdout.out);
  // Refused before anything is written: the capture as the output, a folder as the output.
  EXPECT_EQ(timing(bus_bytes(), {"--samplerate", "1M", "-o", "cap.bin"}, dir).status, 2);
  // Just the outer folder is created, so the parent of the output file is missing. That is a
  // failure met while running, status 1, whereas naming the capture as its own output is bad
  // usage, status 2.
  std::filesystem::create_directory(dir / "folder");
  EXPECT_EQ(timing(bus_bytes(), {"--samplerate", "1M", "-o", "folder/none/out.txt"}, dir).status,
            1);
}

// The bundled capture, a real session of a serial EEPROM at 1 MHz: a 100 kHz clock of 4 samples
// high and 6 low, the data changing 3 samples after SCL falls.
TEST(TimingCommand, ExampleCaptureAtItsLimitsAndBeyondFastModes) {
  TempDir dir;
  const std::string capture = std::string(I2C_SOURCE_DIR) + "/examples/tmp_ravu.bin";
  const auto standard =
      testing::run_tool(I2C_CAPTURE_PROGRAM,
                        {"timing", capture, "--samplerate", "1M", "--format", "json"}, dir.path());
  ASSERT_EQ(standard.status, 0) << standard.err;
  const auto a = nlohmann::json::parse(standard.out);
  EXPECT_EQ(a["mode"], "standard");
  const auto& f_scl = a["parameters"][0];
  EXPECT_EQ(f_scl["count"], 144);
  EXPECT_EQ(f_scl["median_samples"], 10);
  EXPECT_EQ(f_scl["marginal"], 144);  // exactly 100 kHz: neither passed nor failed at 1 MHz
  EXPECT_EQ(a["parameters"][2]["min_samples"], 6);   // t_LOW
  EXPECT_EQ(a["parameters"][2]["marginal"], 0);      // 6 us > 4.7 us + 1 sample
  EXPECT_EQ(a["parameters"][7]["min_samples"], 23);  // t_BUF
  EXPECT_TRUE(a["violations"].empty());

  const auto fast = testing::run_tool(
      I2C_CAPTURE_PROGRAM, {"timing", capture, "--samplerate", "1M", "--mode", "fast"}, dir.path());
  ASSERT_EQ(fast.status, 0) << fast.err;
  // 3 samples are at least 2 us, beyond Fast-mode's 0.9 us: all data valid times are violations
  // (those of the data bits: the SDA edges that set up the repeated START and two STOPs are not).
  EXPECT_NE(fast.out.find("\n2 parameters violated: t_VD;DAT 64 times, t_VD;ACK 8 times\n"),
            std::string::npos)
      << fast.out;
  EXPECT_NE(fast.out.find("the first 20 of 72 violations:"), std::string::npos) << fast.out;
  EXPECT_NE(fast.out.find("no figure of t_VD;DAT, t_VD;ACK can be shown to pass"),
            std::string::npos)
      << fast.out;
}

TEST(TimingCommand, ReadsStandardInput) {
  TempDir dir;
  const auto r =
      testing::run_tool(I2C_CAPTURE_PROGRAM, {"timing", "-", "--samplerate", "1M"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nno parameter violated\n"), std::string::npos) << r.out;
}

// A real sigrok session read directly, at its own rate, gives what its conversion gives with the
// rate typed in.
TEST(TimingCommand, ReadsASessionAtItsOwnRateAsItsConversion) {
  TempDir dir;
  // The session brings its own rate, so the first run gives none. The converted file holds bare
  // samples, so the last run must be told 400k.
  const std::string session = std::string(I2C_SOURCE_DIR) + "/tests/capture/zip/sigrok-i2c.sr";
  const auto direct =
      testing::run_tool(I2C_CAPTURE_PROGRAM, {"timing", session, "--format", "json"}, dir.path());
  ASSERT_EQ(direct.status, 0) << direct.err;
  const auto converted =
      testing::run_tool(I2C_CAPTURE_PROGRAM, {"convert", session, "-o", "c.bin"}, dir.path());
  ASSERT_EQ(converted.status, 0) << converted.err;
  const auto after = testing::run_tool(
      I2C_CAPTURE_PROGRAM, {"timing", "c.bin", "--samplerate", "400k", "--format", "json"},
      dir.path());
  ASSERT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(direct.out, after.out);
  // Equal outputs could still share a wrong rate, so the rate itself is pinned as well.
  EXPECT_EQ(nlohmann::json::parse(direct.out)["rate"], 400000);
}

}  // namespace
}  // namespace i2c::tool
