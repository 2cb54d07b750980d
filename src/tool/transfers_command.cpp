// i2c-capture transfers: every transfer of a capture on one line, with its place in the capture.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "analysis/transfers/bus_transfers.h"
#include "analysis/transfers/transfer_formats.h"
#include "analysis/transfers/transfer_lister.h"
#include "analysis/transfers/transfers_on_cores.h"
#include "analysis/transfers/window_start.h"
#include "io/block_output.h"
#include "tool/cli_values.h"
#include "tool/commands.h"
#include "tool/input_options.h"
#include "tool/listing_output.h"
#include "tool/progress.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

// Data bytes of one transfer held in memory; a longer transfer keeps the rest in a file.
constexpr std::size_t kHeldDataBytes = std::size_t{1} << 18;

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

analysis::TransferFormatKind format_kind(const std::string& name) {
  if (name == "csv") return analysis::TransferFormatKind::Csv;
  if (name == "jsonl") return analysis::TransferFormatKind::Jsonl;
  return analysis::TransferFormatKind::Text;
}

void list_transfers(const TransfersOptions& options) {
  if (options.summary && options.format != analysis::TransferFormatKind::Text) {
    throw bad_usage("--summary is the text summary line: it takes no --format " +
                    options.format_text);
  }
  const analysis::TransferFormatKind kind =
      options.summary ? analysis::TransferFormatKind::Summary : options.format;
  const std::optional<unsigned> only = options.only;
  const ChosenInput chosen = choose_input(options.capture, options.in, true);

  ListingOutput listing(options.output, options.capture);
  io::BlockOutput& out = listing.out();
  const bool to_terminal = listing.to_terminal();
  // The times need the rate, which the input tells only once its header is read.
  std::unique_ptr<analysis::TransferFormat> format;
  std::optional<analysis::TransferLister> lister;
  const auto open_listing = [&](double rate) {
    format = analysis::make_transfer_format(kind, rate);
    lister.emplace(*format, out, only, to_terminal, options.in.window.range(rate));
    format->begin(out);
  };
  // The progress line would run through the listing on the same terminal.
  std::optional<Progress> progress;
  if (!to_terminal) progress.emplace("transfers", 0);
  analysis::TransferReading reading;
  reading.began = [&](double rate, const capture::ChosenLines&) { open_listing(rate); };
  reading.progress = [&](std::uint64_t done, std::uint64_t total) {
    out.send();  // what one piece of the capture gave goes out now
    if (progress) progress->update(done, total);
  };
  reading.piece_bytes = kHeldDataBytes;
  reading.same_sample = options.same_sample;
  // A large file of fixed-width samples is listed on every core, unless a person watches it
  // come line by line.
  std::optional<analysis::FixedWidthInput> fixed;
  if (!to_terminal) fixed = analysis::fixed_width_input(chosen.input, chosen.format);
  analysis::CorePlan plan;
  plan.threads = options.in.threads;
  const bool on_cores = fixed && analysis::core_workers(*fixed, plan) >= 2;
  bool listed_on_cores = false;
  const analysis::CheckedRead checked = tool::reading(options.capture, [&] {
    // A window that opens late in a file of fixed-width samples: decoded from the last cut point
    // before it, to the first after it, on this thread, unless the cores would cover it sooner.
    if (fixed && !options.in.window.whole() && options.same_sample == SameSample::Condition) {
      const capture::SampleRange window = options.in.window.range(fixed->samplerate);
      if (window.from != 0) {
        const std::uint64_t first = analysis::cut_point_before(*fixed, window.from);
        const std::uint64_t span = std::min(window.to, fixed->samples()) - first;
        if (first != 0 && (!on_cores || span <= fixed->samples() / 4)) {
          return analysis::read_transfers_from(
              *fixed, first, window.to, [&](const analysis::Transfer& t) { lister->take(t); },
              reading);
        }
      }
    }
    if (on_cores) {
      format = analysis::make_transfer_format(kind, fixed->samplerate);
      analysis::CoreListing core{kind, only, reading.progress};
      core.same_sample = options.same_sample;
      core.window = options.in.window.range(fixed->samplerate);
      // No thread to be had: in order, on this one.
      if (auto listed = analysis::list_on_cores(*fixed, *format, core, out, plan)) {
        listed_on_cores = true;
        return *listed;
      }
      format.reset();
    }
    return analysis::read_transfers(
        chosen.input, chosen.format, [&](const analysis::Transfer& t) { lister->take(t); },
        reading);
  });
  if (progress) progress->finish();
  if (!listed_on_cores) {
    if (!format) open_listing(checked.read.summary.samplerate);
    format->end(out);
  }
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
      [options](const std::string& text) { options->only = parse_address7(text, "--address"); },
      "Keep only the transfers to this 7-bit address (0x50 or 80)");
  command->add_flag("--summary", options->summary,
                    "Write only the summary line: the transfers, per address and the NACKs");
  as_output_file(command->add_option(
      "-o,--output", options->output,
      "Write to this file (complete or not at all) instead of standard output (-)"));
  command->callback([options] { list_transfers(*options); });
}

}  // namespace i2c::tool
