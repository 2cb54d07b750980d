// i2c-capture timing: is the bus within the I2C-bus timing limits of its mode? Measured from a
// capture of ours in one pass, with the uncertainty of one sample at every edge.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "analysis/bus/line_check.h"
#include "analysis/timing/timing_check.h"
#include "analysis/timing/timing_report.h"
#include "analysis/timing/timing_words.h"
#include "capture/word_sink.h"
#include "io/block_output.h"
#include "io/input_file.h"
#include "io/temporary_file.h"
#include "tool/cli_values.h"
#include "tool/commands.h"
#include "tool/input_options.h"
#include "tool/listing_output.h"
#include "tool/progress.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

// The exit status of --fail-on-violation when a limit was violated.
constexpr auto kViolated = static_cast<ExitStatus>(3);

// Filled by the option callbacks while the command line is parsed, then only read by check_timing.
// The initial values are the real defaults: an option that is not given leaves its field alone.
struct TimingOptions {
  std::string capture = kDefaultCapture;
  InputOptions in;
  std::optional<analysis::TimingMode> mode;  // none: auto
  bool json = false;                         // --format json
  std::string output;
  bool fail_on_violation = false;
  SameSample same_sample = SameSample::Condition;
};

// Lets the analysis put bytes aside and read them back through its own ScratchStore interface,
// with a temporary file behind it that lives as long as this object.
class ScratchFile final : public analysis::ScratchStore {
 public:
  explicit ScratchFile(const std::filesystem::path& beside) : file_(beside) {}
  void write(std::string_view bytes) override { file_.write(bytes); }
  void read_back(const std::function<void(std::string_view)>& sink) override {
    file_.read_back(sink);
  }

 private:
  io::TemporaryFile file_;
};

// Chooses the input, opens the listing, sends the samples through the window into the timing
// words, then closes the check and writes the report. Violations are only counted in the summary;
// they become an error at the very end, and only if asked for.
void check_timing(const TimingOptions& o) {
  const ChosenInput chosen = choose_input(o.capture, o.in, true);
  // Empty when no rate was given on the command line.
  const std::optional<std::uint64_t> given_rate =
      o.in.samplerate ? o.in.samplerate->whole : std::nullopt;
  // Created before the long read, so an unwritable place is known at once.
  ListingOutput listing(o.output, o.capture);

  analysis::TimingSetup setup;
  setup.mode = o.mode;
  setup.keep_violations = o.json;  // the text shows the first few
  setup.same_sample = o.same_sample;
  // The path the scratch file is made beside: the output file when there is one, else a name in
  // the system's folder for temporary files. The error_code form does not throw for a missing
  // folder, so the failure can be reported as bad input.
  const std::filesystem::path beside = [&] {
    if (listing.to_file()) return io::path_of(o.output);
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) throw bad_input("the folder for temporary files", "", error.message());
    return folder / "i2c-capture-timing";
  }();
  // A factory, so a scratch file is made only when the analysis calls it. It holds its own copy of
  // the path.
  setup.scratch = [beside] { return std::make_unique<ScratchFile>(beside); };
  // Only the samples of the window are timed: what starts in it.
  std::optional<capture::WindowWords> window;
  // The two refer to each other: the window passes samples on to `words`, and `words` is given the
  // window. The window is built while `words` is not yet constructed, so its constructor may keep
  // the reference but must not use it.
  analysis::TimingWords words(given_rate, std::move(setup), window.emplace(o.in.window, words));
  analysis::CheckedRead checked;
  {
    // The inner scope ends the progress before the report and the warnings are written.
    Progress progress("timing", 0);
    checked = analysis::read_checked(
        chosen.input, chosen.format, *window,
        [&](std::uint64_t done, std::uint64_t total) { progress.update(done, total); });
  }
  // Asked for only after the read, because the rate comes from the summary of what was read.
  analysis::TimingCheck& check = words.check(checked.read.summary.samplerate);
  // Counts what the window let through, not the whole capture, and finish() needs that count. Both
  // report writers come after finish().
  const std::uint64_t samples = window->passed();
  const analysis::TimingSummary& summary = check.finish(samples);
  // Known only once the check is finished, so it joins the warnings of the read and is said with
  // them by say_checked.
  if (auto warning = analysis::same_sample_warning(summary)) {
    checked.warnings.push_back(std::move(*warning));
  }

  io::BlockOutput& block = listing.out();
  const analysis::ReportSink out = [&](std::string_view bytes) { block.write_through(bytes); };
  if (o.json) {
    analysis::write_timing_json(check, out);
  } else {
    analysis::write_timing_text(summary, out);
  }
  // Committed before the violation error below is thrown, so the report is kept even when the exit
  // status is 3.
  listing.commit();
  say_checked(checked);
  // Standard error says what failed, in one line, even when the listing went to a file.
  if (o.fail_on_violation && summary.violations != 0) {
    throw ToolError(kViolated,
                    "timing: " + analysis::verdict_text(summary) + " (--fail-on-violation)");
  }
}

}  // namespace

void add_timing_command(CLI::App& app) {
  // Shared because the callbacks run after this function has returned. The lambdas hold the
  // pointer, which also keeps alive the fields that other options are bound to by reference.
  auto options = std::make_shared<TimingOptions>();
  CLI::App* command = app.add_subcommand(
      "timing",
      "Measures the bus timing of a capture (START and STOP hold, set-up and bus free "
      "times, SCL low and high periods and clock, data set-up, hold and valid times) against the "
      "I2C-bus limits of its mode, each figure uncertain by one sample.");
  add_capture_argument(*command, options->capture);
  add_input_options(*command, options->in, "-I,--input-format",
                    "Sample rate in whole Hz (8000000, 8M, 12.5M, 250k): required for inputs "
                    "that do not record one (ours, CSV); for the others it overrides theirs",
                    RateKind::WholeHz);
  // The check runs before the callback, so mode_from_name sees only the four listed names.
  // default_str only sets what the help shows; without the option, `mode` stays empty, which means
  // auto.
  command
      ->add_option_function<std::string>(
          "--mode",
          [options](const std::string& name) { options->mode = analysis::mode_from_name(name); },
          "The limits to check against: standard (100 kHz), fast (400 kHz), fast-plus "
          "(1 MHz), or auto: the slowest mode the fastest clock measured allows")
      ->check(CLI::IsMember({"auto", "standard", "fast", "fast-plus"}))
      ->default_str("auto");
  command
      ->add_option_function<std::string>(
          "--format", [options](const std::string& name) { options->json = name == "json"; },
          "text (for people) or json")
      ->check(CLI::IsMember({"text", "json"}))
      ->default_str("text");
  as_output_file(command->add_option(
      "-o,--output", options->output,
      "Write to this file (complete or not at all) instead of standard output (-)"));
  add_same_sample_option(*command, options->same_sample);
  command->add_flag("--fail-on-violation", options->fail_on_violation,
                    "Exit with status 3 when any limit is violated");
  command->footer(
      "Exit status: 0 whether or not limits are violated (3 with --fail-on-violation "
      "when any is), 1 for an unreadable capture or unwritable output, 2 for a bad "
      "command line or a missing sample rate.");
  // Runs once the command's options have been parsed, so check_timing sees them complete, whatever
  // their order on the command line.
  command->callback([options] { check_timing(*options); });
}

}  // namespace i2c::tool
