// i2c-capture decode: the event lines i2c-decode writes to its control file, for scripts and
// pipes: on standard output or into a file, LF or the control file's CR LF, with no key wait.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "analysis/capture_events.h"
#include "analysis/event_lines.h"
#include "io/block_output.h"
#include "io/output_file.h"
#include "platform/binary_output.h"
#include "platform/terminal.h"
#include "tool/commands.h"
#include "tool/progress.h"
#include "tool/standard_output.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

struct DecodeOptions {
  std::string capture = "tmp_ravu.bin";
  std::string output;  // empty or "-": standard output
  bool crlf = false;
};

void decode(const DecodeOptions& options) {
  const bool to_file = !options.output.empty() && options.output != "-";
  if (to_file && io::same_file(options.capture, options.output)) {
    throw bad_usage("-o " + options.output + ": that is the capture itself");
  }
  std::optional<io::OutputFile> file;
  if (to_file) {
    file.emplace(options.output);
  } else {
    platform::set_binary_mode(stdout);  // the line ends as asked for, on every platform
  }
  io::BlockOutput out([&](std::string_view bytes) {
    if (file) {
      file->write(bytes);
    } else {
      write_standard_output(bytes);
    }
  });
  analysis::EventLines lines(
      out, options.crlf ? analysis::EventLines::LineEnd::CrLf : analysis::EventLines::LineEnd::Lf);

  // The progress line would run through the lines on the same terminal.
  std::optional<Progress> progress;
  if (file || !platform::is_terminal(stdout)) {
    std::error_code unknown;  // then the line shows no share done
    const auto bytes = std::filesystem::file_size(options.capture, unknown);
    progress.emplace("decode", unknown ? 0 : bytes);
  }
  analysis::read_events(options.capture, lines, [&](std::uint64_t done) {
    out.send();  // what one piece of the capture gave goes out now
    if (progress) progress->update(done);
  });
  if (progress) progress->finish();
  out.send();
  if (file) file->commit();
}

}  // namespace

void add_decode_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "decode",
      "Writes the lines i2c-decode writes to its control file I2C_ctl.txt, one per bus event "
      "(START, the address byte, each data byte, ACK/NACK, STOP), with LF line ends and no key "
      "wait.");
  auto options = std::make_shared<DecodeOptions>();
  command
      ->add_option("CAPTURE", options->capture, "Capture file (16-bit words, bit 0 SCL, bit 1 SDA)")
      ->capture_default_str();
  command
      ->add_option("-o,--output", options->output,
                   "Write to this file (complete or not at all) instead of standard output ('-')")
      ->type_name("FILE");
  command->add_flag("--crlf", options->crlf,
                    "End the lines in CR LF, as the control file stores them: the same bytes");
  command->callback([options] { decode(*options); });
}

}  // namespace i2c::tool
