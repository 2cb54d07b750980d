/*
 * Declares the shared options on a CLI11 subcommand and later turns what they stored into an
 * opened input with a settled format. During parsing, callbacks check each value and write it into
 * the caller's InputOptions or SameSample, which they hold by reference, so that storage must
 * outlive the parse. The subcommand's own callback then calls choose_input, which copies the
 * values into a CaptureInput and refuses a --unitsize that does not fit the format. After the
 * read, say_checked puts the picked lines and warnings on standard error.
 */
#include "tool/input_options.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "io/input_file.h"
#include "tool/cli_values.h"
#include "tool/commands.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

std::vector<std::string> format_choices() {
  std::vector<std::string> names;
  for (const capture::Format& f : capture::formats()) names.emplace_back(f.name);
  return names;
}

}  // namespace

// CLI11 takes the text a check returns as the error, and an empty string as acceptance. "-" passes
// here; a command that needs a real file, as report does, refuses it itself.
CLI::Option* as_output_file(CLI::Option* option) {
  return option->check(
      [](const std::string& name) -> std::string {
        if (name.empty()) return "the file name is empty";
        if (name == "-") return "";
        std::error_code error;
        const std::filesystem::path file = io::path_of(name);
        // "dir/" has no file name part; "dir" is caught by is_directory, whose error argument
        // keeps a failed lookup from throwing.
        if (!file.has_filename() || std::filesystem::is_directory(file, error)) {
          return name + " is a folder; name a file to write";
        }
        return "";
      },
      "");
}

// capture_default_str records the string's present value for the help, so `capture` must hold its
// default before this call.
void add_capture_argument(CLI::App& command, std::string& capture) {
  command
      .add_option("CAPTURE", capture,
                  "The capture: ours (16-bit words, bit 0 SCL, bit 1 SDA) or any format convert "
                  "reads; - for standard input")
      ->capture_default_str();
}

void add_input_options(CLI::App& command, InputOptions& options, const std::string& format_names,
                       const std::string& samplerate_help, RateKind rate) {
  command
      .add_option_function<std::string>(
          format_names,
          [&options](const std::string& name) {
            // Dereferenced unchecked: CLI11 runs the IsMember check below before this callback, so
            // only names from capture::formats() arrive.
            options.format = capture::format_named(name)->format;
          },
          "The input's format, when its name and content do not tell (raw is never "
          "guessed; capture, ours, is what is left)")
      ->check(CLI::IsMember(format_choices()));
  command.add_option_function<std::string>(
      "--scl", [&options](const std::string& channel) { options.lines.scl = channel; },
      "SCL's channel: its name as the file gives it (any case) or its number, counted from 0 (the "
      "data bit for .sr and raw, the order of declaration for VCD, the column after the time for "
      "CSV, N of digital_N.bin). Default: the channel named SCL or ending in SCL; when no channel "
      "is named for either line, the pair with the most acknowledged address bytes");
  command.add_option_function<std::string>(
      "--sda", [&options](const std::string& channel) { options.lines.sda = channel; },
      "SDA's channel, as for --scl");
  command.add_option_function<std::string>(
      "--samplerate",
      unless_help<std::string>(command,
                               [&options, rate](const std::string& text) {
                                 options.samplerate = parse_rate(text);
                                 // The rate is already stored and whole_rate's result is not used;
                                 // the call is there to refuse a rate such as 12.5, while 12.5M
                                 // passes as 12500000.
                                 if (rate == RateKind::WholeHz) {
                                   whole_rate(*options.samplerate, text);
                                 }
                               }),
      samplerate_help);
  command
      .add_option_function<std::string>(
          "--unitsize",
          unless_help<std::string>(command,
                                   [&options](const std::string& text) {
                                     options.unitsize = parse_count(text, "--unitsize", 1, 1024);
                                   }),
          "Bytes per sample of raw input")
      ->type_name("UINT");
  command
      .add_option_function<std::string>(
          "--threads",
          unless_help<std::string>(command,
                                   [&options](const std::string& text) {
                                     options.threads = parse_count(text, "--threads", 1, 1024);
                                   }),
          "Threads to work on: 1 reads and decodes in order on one; default: one for each "
          "processor it may run on (its affinity mask) for large inputs (the answer is the same)")
      ->type_name("N");
  // say_threads in main.cpp finds this flag by its name and skips a subcommand without it, so
  // renaming it here alone would silence that message.
  command.add_flag("--verbose", options.verbose,
                   "Also say on standard error how many threads the work had");
  command
      .add_option_function<std::string>(
          "--from",
          unless_help<std::string>(command,
                                   [&options](const std::string& text) {
                                     // A time cannot become a sample index before the rate is
                                     // known: 2s is sample 16000000 at 8 MHz. The bound is
                                     // therefore kept as parsed, and the subcommands call
                                     // window.range(rate) later.
                                     options.window.from = parse_window_bound(text, "--from");
                                   }),
          "Only what starts at or after this place: a time from the first sample (2s, 1.5ms, "
          "250us) or a sample index (#123456); what runs into it from before is read as a whole "
          "decode reads it")
      ->type_name("T");
  command
      .add_option_function<std::string>(
          "--to",
          unless_help<std::string>(command,
                                   [&options](const std::string& text) {
                                     options.window.to = parse_window_bound(text, "--to");
                                   }),
          "Only what starts before this place, given as for --from")
      ->type_name("T");
}

void add_same_sample_option(CLI::App& command, SameSample& rule) {
  command
      .add_option("--same-sample", rule,
                  "What an SDA change in the very sample in which SCL rises is: condition, a "
                  "START or STOP, as decode and i2c-decode read it (the default); or data, a data "
                  "bit set up with the clock edge, for undersampled captures (2 to 4 samples a "
                  "bit): a START or STOP then needs SCL high in the sample before too")
      ->transform(
          [](std::string value) {
            // Into the enumeration's number, which the option then takes.
            std::string name;
            // std::tolower is undefined for a negative char, which a UTF-8 byte can be, hence the
            // cast to unsigned char.
            for (const char c : value) {
              name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            if (name != "condition" && name != "data") {
              throw CLI::ValidationError("\"" + value + "\" is neither condition nor data");
            }
            const SameSample chosen = name == "data" ? SameSample::Data : SameSample::Condition;
            // CLI11 converts the transformed text, not the typed one: "DATA" becomes "data", then
            // the decimal number of SameSample::Data, which it reads into `rule`.
            return std::to_string(static_cast<int>(chosen));
          },
          "", "")
      ->option_text("TEXT:{condition,data}=condition");
}

void say_checked(const analysis::CheckedRead& checked, bool picked) {
  // Standard output is buffered apart from stderr; flushing first keeps the messages after the
  // output already written.
  std::fflush(stdout);
  if (picked && checked.picked) {
    std::fprintf(stderr, "i2c-capture: %s\n", analysis::lines_picked_text(*checked.picked).c_str());
  }
  for (const std::string& w : checked.warnings) {
    std::fprintf(stderr, "i2c-capture: warning: %s\n", w.c_str());
  }
}

ChosenInput choose_input(const std::string& name, const InputOptions& options, bool fall_back) {
  ChosenInput chosen;
  chosen.input.name = io::path_of(name);
  chosen.input.format = options.format;
  chosen.input.options.lines = options.lines;
  if (options.samplerate) chosen.input.options.samplerate = options.samplerate->hz;
  // 0 stands for not given; it cannot clash with a typed value, as --unitsize is parsed with 1 as
  // its lowest.
  chosen.input.options.unitsize = options.unitsize.value_or(0);
  chosen.input.options.pieces.threads = options.threads;
  // Opened here, once: its format is told from it and every read goes through it.
  chosen.input.file();
  // A format given with -I wins, and `fall_back` matters only without one. The result goes into
  // chosen.format alone; chosen.input.format stays empty when the format was told from the input.
  chosen.format = chosen.input.format ? *chosen.input.format
                  : fall_back         ? capture::format_of_input(chosen.input)
                                      : detect_input_format(chosen.input);

  using capture::InputFormat;
  if (chosen.format == InputFormat::Raw && !options.unitsize) {
    throw bad_usage(
        "raw input needs --unitsize N, the bytes per sample (sigrok-cli -O binary writes one "
        "byte per 8 channels)");
  }
  // Refused rather than ignored, so a --unitsize 2 left on a VCD input ends in a usage error.
  if (chosen.format != InputFormat::Raw && options.unitsize) {
    throw bad_usage(
        "--unitsize is for raw input only: " + std::string(capture::format_of(chosen.format).name) +
        " input gives its own sample layout");
  }
  return chosen;
}

}  // namespace i2c::tool
