// i2c-capture export: a capture of ours as a value change dump, for waveform viewers.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "capture/capture_reader.h"
#include "capture/vcd_writer.h"
#include "io/output_file.h"
#include "tool/cli_values.h"
#include "tool/commands.h"
#include "tool/progress.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

struct ExportArgs {
  std::string capture = "tmp_ravu.bin";
  std::string output;
  std::string samplerate;
};

void export_vcd(const ExportArgs& args) {
  const double rate = parse_rate(args.samplerate);
  const std::filesystem::path capture(args.capture);
  const std::filesystem::path output(args.output);
  std::error_code error;
  if (std::filesystem::is_directory(output, error)) {
    throw bad_usage("-o " + args.output + ": is a folder; give the name of the VCD file");
  }
  if (io::same_file(capture, output)) {
    throw bad_usage("-o " + args.output + ": is the capture " + args.capture +
                    "; exporting a file onto itself would destroy it");
  }
  capture::CaptureReader reader(capture);
  io::OutputFile out(output);
  capture::VcdWriter vcd(
      out, rate,
      "i2c-capture export of " + capture.filename().string() + " at " + rate_to_text(rate));
  Progress progress("exporting " + capture.filename().string(), reader.file_bytes());
  std::uint64_t done = 0;
  reader.for_each_piece([&](const unsigned char* words, std::size_t count) {
    vcd.append(words, count);
    done += 2 * count;
    progress.update(done);
    return true;
  });
  vcd.finish();
  out.finish();
  progress.finish();
  std::FILE* const said = out.is_standard_output() ? stderr : stdout;
  std::fprintf(said, "%s: %llu samples at %s (time unit %s), %llu changes, from %s\n",
               args.output.c_str(), static_cast<unsigned long long>(vcd.samples()),
               rate_to_text(rate).c_str(), vcd.timing().timescale.c_str(),
               static_cast<unsigned long long>(vcd.changes()), args.capture.c_str());
  // A summary that cannot be said is a failure, and then the output is not put in place.
  if (std::fflush(said) != 0 || std::ferror(said) != 0) {
    throw bad_input(said == stdout ? "standard output" : "standard error", "",
                    "cannot write the summary");
  }
  out.commit();
}

}  // namespace

void add_export_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "export",
      "Write a capture of ours as a value change dump (VCD) of SCL and SDA, for PulseView, "
      "GTKWave and other waveform viewers. Converting it back with the same --samplerate gives "
      "the same two lines, sample for sample.");
  auto args = std::make_shared<ExportArgs>();
  command->add_option("CAPTURE", args->capture, "The capture file read")->capture_default_str();
  command->add_option("-o,--output", args->output, "The VCD file written")->required();
  command
      ->add_option("--samplerate", args->samplerate,
                   "The capture's sample rate, such as 8000000, 8M, 8MHz, 250k, 1.5 MHz")
      ->required();
  command->footer(
      "Exit status: 0 on success, 1 when the capture cannot be read or the output cannot be "
      "written, 2 for a bad command line. The output appears only when complete.");
  command->callback([args] { export_vcd(*args); });
}

}  // namespace i2c::tool
