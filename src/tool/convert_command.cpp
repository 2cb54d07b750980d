// i2c-capture convert: a logic analyzer's capture file into ours.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "capture/capture_writer.h"
#include "capture/formats.h"
#include "capture/readers.h"
#include "io/output_file.h"
#include "tool/cli_values.h"
#include "tool/commands.h"
#include "tool/progress.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

using capture::InputFormat;

struct ConvertArgs {
  std::string input;
  std::string output = "tmp_ravu.bin";
  std::string scl;
  std::string sda;
  std::string samplerate;
  std::string format;
  unsigned unitsize = 0;
  CLI::Option* scl_option = nullptr;
  CLI::Option* sda_option = nullptr;
  CLI::Option* samplerate_option = nullptr;
  CLI::Option* format_option = nullptr;
  CLI::Option* unitsize_option = nullptr;
};

std::string channel_text(const capture::Channel& c) {
  std::string text = "channel " + std::to_string(c.number);
  if (!c.name.empty()) text += " \"" + c.name + "\"";
  return text;
}

std::vector<std::string> format_choices() {
  std::vector<std::string> names;
  for (const capture::Format& f : capture::formats()) names.emplace_back(f.name);
  return names;
}

void convert(const ConvertArgs& args) {
  capture::ReadOptions options;
  if (args.scl_option->count() != 0) options.lines.scl = args.scl;
  if (args.sda_option->count() != 0) options.lines.sda = args.sda;
  if (args.samplerate_option->count() != 0) options.samplerate = parse_rate(args.samplerate);
  options.unitsize = args.unitsize;

  const std::filesystem::path input(args.input);
  const std::filesystem::path output(args.output);
  const InputFormat format = args.format_option->count() != 0
                                 ? capture::format_named(args.format)->format
                                 : detect_input_format(input);
  if (format == InputFormat::Raw && args.unitsize_option->count() == 0) {
    throw bad_usage(
        "--format raw needs --unitsize N, the bytes per sample (sigrok-cli -O binary writes one "
        "byte per 8 channels)");
  }
  if (format != InputFormat::Raw && args.unitsize_option->count() != 0) {
    throw bad_usage(
        "--unitsize is for --format raw only: " + std::string(capture::format_of(format).name) +
        " input gives its own sample layout");
  }
  std::error_code error;
  if (std::filesystem::is_directory(output, error)) {
    throw bad_usage("-o " + args.output + ": is a folder; give the name of the capture file");
  }
  for (const auto& read : files_read(input, format)) {
    if (io::same_file(read, output)) {
      throw bad_usage("-o " + args.output + ": is the input " + read.string() +
                      "; converting a file onto itself would destroy it");
    }
  }

  io::OutputFile out(output);
  capture::CaptureWriter writer(out);
  Progress progress("converting " + input.filename().string(), 0);
  const capture::ReadSummary summary = reading(args.input, [&] {
    return capture::format_of(format).read(
        input, options, writer,
        [&](std::uint64_t done, std::uint64_t total) { progress.update(done, total); });
  });
  writer.finish();
  out.finish();
  progress.finish();

  const std::string rate =
      summary.samplerate > 0 ? " at " + rate_to_text(summary.samplerate) : " (sample rate unknown)";
  std::FILE* const said = out.is_standard_output() ? stderr : stdout;
  std::fprintf(said, "%s: %llu samples%s, SCL from %s, SDA from %s of %s\n", args.output.c_str(),
               static_cast<unsigned long long>(writer.samples()), rate.c_str(),
               channel_text(summary.lines.scl).c_str(), channel_text(summary.lines.sda).c_str(),
               args.input.c_str());
  // A summary that cannot be said is a failure, and then the output is not put in place.
  if (std::fflush(said) != 0 || std::ferror(said) != 0) {
    throw bad_input(said == stdout ? "standard output" : "standard error", "",
                    "cannot write the summary");
  }
  out.commit();
}

}  // namespace

InputFormat detect_input_format(const std::filesystem::path& input) {
  if (const auto format = capture::recognised_format(input)) return *format;
  const std::string ask =
      "; give --format " + capture::format_names("|") + " (raw samples also need --unitsize)";
  std::error_code error;
  if (std::filesystem::is_directory(input, error)) {
    throw bad_usage(input.string() +
                    ": a folder without Saleae digital_N.bin files, so its format cannot be told" +
                    ask);
  }
  throw bad_usage(input.string() + ": cannot tell the format of this file" + ask);
}

void add_convert_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "convert",
      "Convert a logic analyzer's capture (sigrok/PulseView .sr, VCD, Saleae Logic 2 CSV or "
      "binary, raw samples) into i2c-decode's capture format: one 16-bit word per sample, SCL in "
      "bit 0, SDA in bit 1.");
  auto args = std::make_shared<ConvertArgs>();
  command
      ->add_option("INPUT", args->input,
                   "The capture: a .sr file, a .vcd, a Saleae .csv, a folder of Saleae "
                   "digital_N.bin files or one of them, or raw samples (with --format raw)")
      ->required();
  command->add_option("-o,--output", args->output, "The capture file written")
      ->capture_default_str();
  args->scl_option = command->add_option(
      "--scl", args->scl,
      "SCL's channel: its name as the file gives it (any case) or its number, counted from 0 (the "
      "data bit for .sr and raw, the order of declaration for VCD, the column after the time for "
      "CSV, N of digital_N.bin). Default: the channel named SCL or ending in SCL");
  args->sda_option = command->add_option("--sda", args->sda, "SDA's channel, as for --scl");
  args->samplerate_option = command->add_option(
      "--samplerate", args->samplerate,
      "The sample rate, such as 8000000, 8M, 8MHz, 250k, 1.5 MHz: required for Saleae CSV and "
      "version 0 binary files; for VCD, the rate the changes are sampled at (default: one sample "
      "per time unit); used where a .sr file gives none");
  args->format_option =
      command
          ->add_option("--format", args->format,
                       "The input's format, when its name and content do not tell (raw is "
                       "never guessed)")
          ->check(CLI::IsMember(format_choices()));
  args->unitsize_option =
      command->add_option("--unitsize", args->unitsize, "Bytes per sample of raw input")
          ->check(CLI::Range(1u, 1024u));
  command->footer(
      "Exit status: 0 on success, 1 when the input cannot be read or is malformed or the output "
      "cannot be written, 2 for a bad command line. The output appears only when complete.");
  command->callback([args] { convert(*args); });
}

}  // namespace i2c::tool
