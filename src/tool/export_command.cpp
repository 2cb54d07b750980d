// i2c-capture export: a capture of ours as a value change dump, for waveform viewers.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "analysis/bus/line_check.h"
#include "capture/capture_input.h"
#include "capture/vcd_writer.h"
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

struct ExportArgs {
  std::string capture = kDefaultCapture;
  std::string output;
  InputOptions in;
};

// The words of the input into the dump, which is begun once the input has told its rate.
class DumpedWords final : public capture::WordSink {
 public:
  // `asked`: the rate given on the command line, 0 for none.
  DumpedWords(io::OutputFile& out, std::string input, double asked)
      : out_(out), input_(std::move(input)), asked_(asked) {}

  void begin(double samplerate, const capture::ChosenLines&) override {
    if (samplerate <= 0) {
      throw bad_usage(input_ + " gives no sample rate: give it with --samplerate");
    }
    rate_ = samplerate;
    try {
      vcd_.emplace(out_, samplerate,
                   "i2c-capture export of " + io::name_text(io::path_of(input_).filename()) +
                       " at " + rate_to_text(samplerate));
    } catch (const capture::SettingError&) {
      // A rate the input gave is the input's fault, not the option's.
      if (samplerate == asked_) throw;
      throw bad_input(input_, "",
                      "its sample rate, " + rate_to_text(samplerate) +
                          ", is too high for a value change dump, whose finest unit is 1 fs");
    }
  }
  void take(const unsigned char* words, std::size_t count) override { vcd_->append(words, count); }

  double rate() const { return rate_; }
  // Valid only after begin, as for take.
  capture::VcdWriter& vcd() { return *vcd_; }

 private:
  io::OutputFile& out_;
  std::string input_;
  double asked_ = 0;
  double rate_ = 0;
  std::optional<capture::VcdWriter> vcd_;
};

// Viewers take a dump's time unit for its sample: one sample of ours is shown as many. sigrok's
// VCD input (PulseView's too) takes them back together with its downsample option.
std::string viewer_note(const std::string& dump, const capture::VcdTiming& timing, double rate) {
  // Zero units per sample marks a sample time that is no whole number of time units. The inexact
  // value is then rounded and the text says "about": 62.5 becomes "about 63".
  const bool whole = timing.units_per_sample != 0;
  const auto factor =
      whole ? timing.units_per_sample
            : static_cast<std::uint64_t>(std::llround(timing.units_per_sample_inexact));
  // With one unit per sample a viewer already shows the samples as they are, so there is nothing
  // to tell.
  if (factor <= 1) return "";
  const std::string n = std::to_string(factor);
  return dump + ": a sample is " + (whole ? "" : "about ") + n + " time units of " +
         timing.timescale + "; to view it at " + (whole ? "" : "about ") + rate_to_text(rate) +
         " rather than one sample a unit: sigrok-cli -I vcd:downsample=" + n + " -i " + dump +
         ", or in PulseView's Import Value Change Dump, Downsampling factor " + n + "\n";
}

void export_vcd(const ExportArgs& args) {
  const ChosenInput chosen = choose_input(args.capture, args.in, true);
  const std::filesystem::path capture = io::path_of(args.capture);
  const std::filesystem::path output = io::path_of(args.output);
  const bool to_standard_output = io::is_standard_output(output);
  if (!io::is_standard_input(capture)) {
    for (const auto& read : capture::files_read(capture, chosen.format)) {
      if (io::same_file(read, output)) {
        throw bad_usage("-o " + args.output + ": is the capture " + io::name_text(read) +
                        "; exporting a file onto itself would destroy it");
      }
    }
  }
  io::OutputFile out(output);
  DumpedWords dump(out, args.capture, chosen.input.options.samplerate);
  capture::WindowWords window(args.in.window, dump);  // the samples of the window alone
  Progress progress("exporting " + io::name_text(capture.filename()), 0);
  const analysis::CheckedRead checked = analysis::read_checked(
      chosen.input, chosen.format, window,
      [&](std::uint64_t done, std::uint64_t total) { progress.update(done, total); });
  capture::VcdWriter& vcd = dump.vcd();
  vcd.finish();
  out.finish();
  progress.finish();
  // The dump itself may be going to standard output.
  std::FILE* said = to_standard_output ? stderr : stdout;
  std::fprintf(said, "%s: %llu samples at %s (time unit %s), %llu changes, from %s\n",
               to_standard_output ? "standard output" : args.output.c_str(),
               static_cast<unsigned long long>(vcd.samples()), rate_to_text(dump.rate()).c_str(),
               vcd.timing().timescale.c_str(), static_cast<unsigned long long>(vcd.changes()),
               args.capture.c_str());
  std::fputs(
      viewer_note(to_standard_output ? "FILE" : args.output, vcd.timing(), dump.rate()).c_str(),
      said);
  // A summary that cannot be said is a failure, and then the output is not put in place.
  if (std::fflush(said) != 0 || std::ferror(said) != 0) {
    throw bad_input(said == stdout ? "standard output" : "standard error", "",
                    "cannot write the summary");
  }
  say_checked(checked);
  out.commit();
}

}  // namespace

void add_export_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "export",
      "Write a capture (ours, or any format convert reads) as a value change dump (VCD) of SCL "
      "and SDA, for PulseView, "
      "GTKWave and other waveform viewers. Converting it back with the same --samplerate gives "
      "the same two lines, sample for sample.");
  auto args = std::make_shared<ExportArgs>();
  command
      ->add_option("CAPTURE", args->capture,
                   "The capture read: ours or any format convert reads; - for standard input")
      ->capture_default_str();
  as_output_file(command->add_option("-o,--output", args->output,
                                     "The VCD file written; - for standard output"))
      ->required();
  add_input_options(*command, args->in, "-I,--input-format",
                    "The sample rate, such as 8000000, 8M, 8MHz, 250k, 1.5 MHz: required for a "
                    "capture of ours; for other formats as for convert (a .sr or VCD file gives "
                    "its own)");
  command->footer(
      "Exit status: 0 on success, 1 when the capture cannot be read or the output cannot be "
      "written, 2 for a bad command line. The output appears only when complete.");
  command->callback([args] { export_vcd(*args); });
}

}  // namespace i2c::tool
