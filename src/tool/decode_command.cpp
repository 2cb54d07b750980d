// i2c-capture decode: the event lines i2c-decode writes to its control file, for scripts and
// pipes: on standard output or into a file, LF or the control file's CR LF, with no key wait.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "analysis/bus/capture_events.h"
#include "analysis/events/event_lines.h"
#include "io/block_output.h"
#include "tool/commands.h"
#include "tool/input_options.h"
#include "tool/listing_output.h"
#include "tool/progress.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

struct DecodeOptions {
  std::string capture = kDefaultCapture;
  InputOptions in;
  std::string output;  // empty or "-": standard output
  bool crlf = false;
};

void decode(const DecodeOptions& options) {
  const ChosenInput chosen = choose_input(options.capture, options.in, true);
  ListingOutput listing(options.output, options.capture);
  io::BlockOutput& out = listing.out();
  analysis::EventLines lines(
      out, options.crlf ? analysis::EventLines::LineEnd::CrLf : analysis::EventLines::LineEnd::Lf);

  // The progress line would run through the lines on the same terminal.
  std::optional<Progress> progress;
  if (!listing.to_terminal()) progress.emplace("decode", 0);
  analysis::EventReading reading;
  reading.same_sample_option = "transfers --same-sample data";  // the control file's rule here
  reading.began = [&](double rate, const capture::ChosenLines&) {
    lines.set_window(options.in.window.range(rate));
  };
  reading.progress = [&](std::uint64_t done, std::uint64_t total) {
    out.send();  // what one piece of the capture gave goes out now
    if (progress) progress->update(done, total);
  };
  const analysis::CheckedRead checked =
      analysis::read_events(chosen.input, chosen.format, lines, reading);
  if (progress) progress->finish();
  listing.commit();
  say_checked(checked);
}

}  // namespace

void add_decode_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "decode",
      "Writes the lines i2c-decode writes to its control file I2C_ctl.txt, one per bus event "
      "(START, the address byte, each data byte, ACK/NACK, STOP), with LF line ends and no key "
      "wait.");
  auto options = std::make_shared<DecodeOptions>();
  add_capture_argument(*command, options->capture);
  add_input_options(*command, options->in, "-I,--input-format",
                    "Sample rate (8000000, 8M, 8MHz, 250k), for formats that need one to place "
                    "their changes (as for convert)");
  as_output_file(
      command->add_option(
          "-o,--output", options->output,
          "Write to this file (complete or not at all) instead of standard output ('-')"))
      ->type_name("FILE");
  command->add_flag("--crlf", options->crlf,
                    "End the lines in CR LF, as the control file stores them: the same bytes");
  command->callback([options] { decode(*options); });
}

}  // namespace i2c::tool
