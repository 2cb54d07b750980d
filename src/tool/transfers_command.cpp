// i2c-capture transfers: every transfer of a capture on one line, with its place in the capture.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>

#include "analysis/transfers/transfer_formats.h"
#include "analysis/transfers/transfer_listing.h"
#include "tool/cli_values.h"
#include "tool/commands.h"
#include "tool/input_options.h"
#include "tool/listing_output.h"
#include "tool/progress.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

// Holds the parsed options until the command runs. `format` and `format_text` are set together by
// --format, so a message can quote the name the user typed.
struct TransfersOptions {
  std::string capture = kDefaultCapture;
  InputOptions in;
  analysis::TransferFormatKind format = analysis::TransferFormatKind::Text;
  std::string format_text = "text";  // as typed, for messages
  std::optional<unsigned> only;      // --address
  std::string output;
  bool summary = false;
  SameSample same_sample = SameSample::Condition;
};

// Every name but "csv" and "jsonl" gives Text; the IsMember check on --format keeps unknown names
// from getting here.
analysis::TransferFormatKind format_kind(const std::string& name) {
  if (name == "csv") return analysis::TransferFormatKind::Csv;
  if (name == "jsonl") return analysis::TransferFormatKind::Jsonl;
  return analysis::TransferFormatKind::Text;
}

// Settles the kind of listing, then reads the capture and writes its lines in the same pass
// through listing.out(), so the listing is not gathered here first.
void list_transfers(const TransfersOptions& options) {
  // Tested here rather than in a callback, because the two options may come in either order.
  // "--summary --format text" passes, as Text is also the default; "--summary --format csv" is
  // refused before the input is chosen or the output opened.
  if (options.summary && options.format != analysis::TransferFormatKind::Text) {
    throw bad_usage("--summary is the text summary line: it takes no --format " +
                    options.format_text);
  }
  const analysis::TransferFormatKind kind =
      options.summary ? analysis::TransferFormatKind::Summary : options.format;
  const ChosenInput chosen = choose_input(options.capture, options.in, true);

  ListingOutput listing(options.output, options.capture);
  analysis::ListingSettings settings;
  settings.kind = kind;
  // Without --address this stays empty and no address is singled out.
  settings.only_address = options.only;
  settings.window = options.in.window;
  settings.same_sample = options.same_sample;
  settings.threads = options.in.threads;
  settings.each_line = listing.to_terminal();
  // The progress line would run through the listing on the same terminal.
  std::optional<Progress> progress;
  if (!listing.to_terminal()) progress.emplace("transfers", 0);
  // Memory running out anywhere in this pass is reported as bad input naming the capture, not as a
  // bare bad_alloc.
  const analysis::CheckedRead checked = tool::reading(options.capture, [&] {
    return analysis::list_transfers(chosen.input, chosen.format, settings, listing.out(),
                                    [&](std::uint64_t done, std::uint64_t total) {
                                      // The callback is passed in either case, so it must allow
                                      // for there being no progress line.
                                      if (progress) progress->update(done, total);
                                    });
  });
  // The progress line is ended before say_checked has anything to say.
  if (progress) progress->finish();
  // Reached only when the whole read succeeded: an exception above skips it, which is what keeps a
  // partly written output file from being taken as complete.
  listing.commit();
  say_checked(checked);
}

}  // namespace

void add_transfers_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "transfers",
      "Lists the transfers of a capture, one a line, with the sample index (and time) where each "
      "starts and ends, its address, data and acknowledge bits. Reads every format convert "
      "reads, directly.");
  // Shared with the callbacks below, which run after this function has returned; the fields bound
  // by reference live as long as those callbacks do.
  auto options = std::make_shared<TransfersOptions>();
  add_capture_argument(*command, options->capture);
  add_input_options(*command, options->in, "-I,--input-format",
                    "Sample rate (8000000, 8M, 8MHz, 250k): adds times in seconds; for other "
                    "formats as for convert (a .sr or VCD file gives its own)");
  add_same_sample_option(*command, options->same_sample);
  command
      ->add_option_function<std::string>(
          "--format",
          [options](const std::string& name) {
            options->format = format_kind(name);
            options->format_text = name;
          },
          "text (for people), csv or jsonl")
      ->check(CLI::IsMember({"text", "csv", "jsonl"}))
      ->default_str("text");
  command->add_option_function<std::string>(
      "--address",
      unless_help<std::string>(*command,
                               [options](const std::string& text) {
                                 // Parsed while the command line is read, so a bad address is
                                 // refused before a long capture is opened.
                                 options->only = parse_address7(text, "--address");
                               }),
      "Keep only the transfers to this 7-bit address (0x50 or 80)");
  command->add_flag("--summary", options->summary,
                    "Write only the summary line: the transfers, per address and the NACKs");
  as_output_file(command->add_option(
      "-o,--output", options->output,
      "Write to this file (complete or not at all) instead of standard output (-)"));
  // Runs after the command's options are parsed, which the test of --summary against --format
  // relies on.
  command->callback([options] { list_transfers(*options); });
}

}  // namespace i2c::tool
