// i2c-capture transfers: every transfer of a capture on one line, with its place in the capture.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "analysis/bus_transfers.h"
#include "analysis/transfer_formats.h"
#include "analysis/transfer_lister.h"
#include "io/block_output.h"
#include "io/output_file.h"
#include "platform/binary_output.h"
#include "platform/terminal.h"
#include "tool/cli_values.h"
#include "tool/commands.h"
#include "tool/progress.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

// Data bytes of one transfer held in memory; a longer transfer keeps the rest in a file.
constexpr std::size_t kHeldDataBytes = std::size_t{1} << 18;

struct TransfersOptions {
  std::string capture = "tmp_ravu.bin";
  std::string rate;
  std::string format = "text";
  std::string address;
  std::string output;
};

// Standard output, written as the text is made. A reader that went away (`| head`) ends the
// work: by SIGPIPE by default, or, where that is ignored, by this quiet error.
void write_standard_output(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
      std::fflush(stdout) == 0) {
    return;
  }
  if (errno == EPIPE) throw OutputClosed{};
  throw bad_input("standard output", "", std::string("cannot write: ") + std::strerror(errno));
}

analysis::TransferFormatKind format_kind(const std::string& name) {
  if (name == "csv") return analysis::TransferFormatKind::Csv;
  if (name == "jsonl") return analysis::TransferFormatKind::Jsonl;
  return analysis::TransferFormatKind::Text;
}

void list_transfers(const TransfersOptions& options) {
  const double rate = options.rate.empty() ? 0 : parse_rate(options.rate);
  std::optional<unsigned> only;
  if (!options.address.empty()) only = parse_address7(options.address, "--address");
  if (!options.output.empty() && io::same_file(options.capture, options.output)) {
    throw bad_usage("-o " + options.output + ": that is the capture itself");
  }

  std::optional<io::OutputFile> file;
  if (!options.output.empty() && options.output != "-") {
    file.emplace(options.output);
  } else {
    platform::set_binary_mode(stdout);
  }
  const bool to_terminal = !file && platform::is_terminal(stdout);
  io::BlockOutput out([&](std::string_view bytes) {
    if (file) {
      file->write(bytes);
    } else {
      write_standard_output(bytes);
    }
  });
  const auto format = analysis::make_transfer_format(format_kind(options.format), rate);
  analysis::TransferLister lister(*format, out, only, to_terminal);

  format->begin(out);
  // The progress line would run through the listing on the same terminal.
  std::optional<Progress> progress;
  if (!to_terminal) {
    std::error_code unknown;  // then the line shows no share done
    const auto bytes = std::filesystem::file_size(options.capture, unknown);
    progress.emplace("transfers", unknown ? 0 : bytes);
  }
  const auto sent = [&](std::uint64_t done) {
    out.send();  // what one piece of the capture gave goes out now
    if (progress) progress->update(done);
  };
  reading(options.capture, [&] {
    return analysis::read_transfers(
        options.capture, [&](const analysis::Transfer& t) { lister.take(t); }, sent,
        kHeldDataBytes);
  });
  if (progress) progress->finish();
  format->end(out);
  out.send();
  if (file) file->commit();
}

}  // namespace

void add_transfers_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "transfers",
      "Lists the transfers of a capture of ours, one a line, with the sample index (and time) "
      "where each starts and ends, its address, data and acknowledge bits.");
  auto options = std::make_shared<TransfersOptions>();
  command
      ->add_option("CAPTURE", options->capture, "Capture file (16-bit words, bit 0 SCL, bit 1 SDA)")
      ->capture_default_str();
  command->add_option("--samplerate", options->rate,
                      "Sample rate (8000000, 8M, 8MHz, 250k): adds times in seconds");
  command->add_option("--format", options->format, "text (for people), csv or jsonl")
      ->check(CLI::IsMember({"text", "csv", "jsonl"}))
      ->capture_default_str();
  command->add_option("--address", options->address,
                      "Keep only the transfers to this 7-bit address (0x50 or 80)");
  command->add_option("-o,--output", options->output,
                      "Write to this file (complete or not at all) instead of standard output");
  command->callback([options] { list_transfers(*options); });
}

}  // namespace i2c::tool
