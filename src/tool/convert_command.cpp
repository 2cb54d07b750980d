// i2c-capture convert: a logic analyzer's capture file into ours.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/bus/line_check.h"
#include "capture/capture_input.h"
#include "capture/capture_writer.h"
#include "capture/formats.h"
#include "capture/readers.h"
#include "io/input_file.h"
#include "io/output_file.h"
#include "io/standard_input.h"
#include "tool/cli_values.h"
#include "tool/commands.h"
#include "tool/input_options.h"
#include "tool/progress.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

using capture::InputFormat;

// The default output is the same file that decode, eeprom and export read by default, so a
// conversion can be followed by one of them without naming a file.
struct ConvertArgs {
  std::string input;
  std::string output = kDefaultCapture;
  InputOptions in;
};

// Streams the input through the window into the output file, then says what was converted and puts
// the file in place. The order matters: the command line is checked before the output is opened,
// and the commit comes last, so an exception on the way leaves the output uncommitted.
void convert(const ConvertArgs& args) {
  const ChosenInput chosen = choose_input(args.input, args.in, false);
  const std::filesystem::path input = io::path_of(args.input);
  const std::filesystem::path output = io::path_of(args.output);
  const bool to_standard_output = io::is_standard_output(output);
  // Standard input has no file to compare with the output. Otherwise each file the format reads is
  // compared, not just the path given, because a folder input stands for several files and the
  // output could be one of them.
  if (!io::is_standard_input(input)) {
    for (const auto& read : files_read(input, chosen.format)) {
      if (io::same_file(read, output)) {
        throw bad_usage("-o " + args.output + ": is the input " + io::name_text(read) +
                        "; converting a file onto itself would destroy it");
      }
    }
  }

  // Each of these three is built on the one before it: the reader gives words to window, which
  // passes those in range to words, which writes them to out. They must be declared in this order,
  // and out must outlive the other two.
  io::OutputFile out(output);
  capture::FileWords words(out);
  capture::WindowWords window(args.in.window, words);  // the samples of the window alone
  Progress progress("converting " + io::name_text(input.filename()), 0);
  const analysis::CheckedRead checked = reading(args.input, [&] {
    return analysis::read_checked(
        chosen.input, chosen.format, window,
        [&](std::uint64_t done, std::uint64_t total) { progress.update(done, total); });
  });
  // Completes the output without putting it in place yet; that waits for commit, after the summary
  // has been written.
  out.finish();
  progress.finish();

  const capture::InputRead& read = checked.read;
  const capture::ReadSummary& summary = read.summary;
  // A rate of zero or less means that the input gave none and no option supplied one; the
  // conversion still succeeds, and the summary says so.
  const std::string rate =
      summary.samplerate > 0 ? " at " + rate_to_text(summary.samplerate) : " (sample rate unknown)";
  // The samples themselves may be going to standard output.
  std::FILE* said = to_standard_output ? stderr : stdout;
  const std::string picked =
      checked.picked ? " (" + analysis::picked_text(*checked.picked) + ")" : "";
  // The count is that of the samples the window let through, so with a window set it can be
  // smaller than the number in the input.
  std::fprintf(said, "%s: %llu samples%s, SCL from %s, SDA from %s of %s%s\n",
               to_standard_output ? "standard output" : args.output.c_str(),
               static_cast<unsigned long long>(window.passed()), rate.c_str(),
               capture::channel_text(summary.lines.scl).c_str(),
               capture::channel_text(summary.lines.sda).c_str(), args.input.c_str(),
               picked.c_str());
  // A summary that cannot be said is a failure, and then the output is not put in place.
  if (std::fflush(said) != 0 || std::ferror(said) != 0) {
    throw bad_input(said == stdout ? "standard output" : "standard error", "",
                    "cannot write the summary");
  }
  say_checked(checked, false);
  out.commit();
}

}  // namespace

// Recognition by name and content comes first; what follows only chooses the message for an input
// that stays unknown. A folder has no single file, so file() is null for it, and that case must be
// handled before the last throw, which dereferences it.
InputFormat detect_input_format(const capture::CaptureInput& input) {
  if (const auto format = capture::recognised_format(input.name, input.file())) return *format;
  const std::string ask = "; give --format " + capture::foreign_format_names("|") +
                          " (raw samples also need --unitsize)";
  if (input.file() == nullptr) {
    throw bad_usage(io::name_text(input.name) +
                    ": a folder without Saleae digital_N.bin files, so its format cannot be told" +
                    ask);
  }
  throw bad_usage(input.file()->name() + ": cannot tell the format of this file" + ask);
}

void add_convert_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "convert",
      "Convert a logic analyzer's capture (sigrok/PulseView .sr, VCD, Saleae Logic 2 CSV or "
      "binary, raw samples) into i2c-decode's capture format: one 16-bit word per sample, SCL in "
      "bit 0, SDA in bit 1.");
  // The options store their values in this object by reference, and parsing happens after this
  // function has returned. The callback's copy of the shared pointer keeps it alive until then; a
  // plain local would leave the options writing to a dead object.
  auto args = std::make_shared<ConvertArgs>();
  command
      ->add_option(
          "INPUT", args->input,
          "The capture: a .sr file, a .vcd, a Saleae .csv, a folder of Saleae "
          "digital_N.bin files or one of them, or raw samples (with -I raw); - for standard input")
      ->required();
  as_output_file(command->add_option("-o,--output", args->output,
                                     "The capture file written; - for standard output"))
      ->capture_default_str();
  add_input_options(
      *command, args->in, "-I,--input-format,--format",
      "The sample rate, such as 8000000, 8M, 8MHz, 250k, 1.5 MHz: required for Saleae CSV and "
      "version 0 binary files; for VCD, the rate the changes are sampled at (default: one sample "
      "per time unit); used where a .sr file gives none");
  command->footer(
      "Exit status: 0 on success, 1 when the input cannot be read or is malformed or the output "
      "cannot be written, 2 for a bad command line. The output appears only when complete.");
  command->callback([args] { convert(*args); });
}

}  // namespace i2c::tool
