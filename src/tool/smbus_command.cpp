// i2c-capture smbus: the transfers of a capture read as SMBus transactions, with their PEC, and
// named by the device profiles given.
#include <CLI/CLI.hpp>
#include <bitset>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/smbus/smbus_formats.h"
#include "analysis/smbus/smbus_profile.h"
#include "analysis/smbus/smbus_transactions.h"
#include "analysis/transfers/bus_transfers.h"
#include "analysis/transfers/transfers_on_cores.h"
#include "io/block_output.h"
#include "tool/cli_values.h"
#include "tool/commands.h"
#include "tool/input_options.h"
#include "tool/listing_output.h"
#include "tool/progress.h"
#include "tool/smbus_options.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

namespace smbus = analysis::smbus;

// Data bytes of one transfer handed over at once; a longer one comes in pieces.
constexpr std::size_t kPieceBytes = std::size_t{1} << 16;

struct SmbusOptions {
  std::string capture = kDefaultCapture;
  InputOptions in;
  smbus::FormatKind format = smbus::FormatKind::Text;
  SmbusProfiles profiles;
  std::optional<unsigned> only;  // --address
  std::string output;
  SameSample same_sample = SameSample::Condition;
};

smbus::FormatKind format_kind(const std::string& name) {
  return name == "jsonl" ? smbus::FormatKind::Jsonl
         : name == "csv" ? smbus::FormatKind::Csv
                         : smbus::FormatKind::Text;
}

// The well-known default addresses whose devices a built-in profile names.
void say_known_addresses(const std::bitset<128>& listed, const smbus::SmbusSetup& setup) {
  struct Known {
    unsigned address;
    const char* device;
    const char* profile;
  };
  static const Known kKnown[] = {{0x0B, "a smart battery", "sbs"},
                                 {0x5A, "an MLX90614 thermometer", "mlx90614"}};
  for (const Known& k : kKnown) {
    if (!listed.test(k.address)) continue;
    if (setup.profile_of(k.address) == smbus::builtin_profile(k.profile)) continue;
    std::fprintf(stderr,
                 "i2c-capture: 0x%02X is the default address of %s: --device 0x%02X=%s names "
                 "its commands\n",
                 k.address, k.device, k.address, k.profile);
  }
}

void list_transactions(const SmbusOptions& options) {
  smbus::SmbusSetup setup = options.profiles.setup;
  setup.only_address = options.only;
  const ChosenInput chosen = choose_input(options.capture, options.in, true);

  ListingOutput listing(options.output, options.capture);
  io::BlockOutput& out = listing.out();
  const bool to_terminal = listing.to_terminal();
  std::unique_ptr<smbus::TransactionFormat> format;
  const auto open_listing = [&](double rate) {
    format = smbus::make_transaction_format(options.format, rate, setup);
    format->begin(out);
  };
  // Every transfer is read into transactions, so that a PMBus reading in the window is worked out
  // with the PAGE and VOUT_MODE before it; only the transactions that start in the window are
  // listed.
  capture::SampleRange window;
  std::bitset<128> listed;  // the addresses of the transactions listed
  smbus::TransactionReader reader(setup, [&](const smbus::Transaction& t) {
    if (!window.contains(t.start)) return;
    listed.set(t.address7);
    format->record(t, out);
    if (to_terminal) out.send();
  });
  const auto take = [&](const analysis::Transfer& t) { reader.take(t); };

  std::optional<Progress> progress;
  if (!to_terminal) progress.emplace("smbus", 0);
  analysis::TransferReading reading;
  reading.began = [&](double rate, const capture::ChosenLines&) {
    window = options.in.window.range(rate);
    open_listing(rate);
  };
  reading.progress = [&](std::uint64_t done, std::uint64_t total) {
    out.send();
    if (progress) progress->update(done, total);
  };
  reading.piece_bytes = kPieceBytes;
  reading.same_sample = options.same_sample;
  // A large file of fixed-width samples is decoded on every core, as transfers does, unless a
  // person watches it come; the transactions, whose PMBus state runs through the capture, are
  // read here in capture order.
  analysis::CorePlan cores;
  cores.threads = options.in.threads;
  const analysis::CheckedRead checked = tool::reading(options.capture, [&] {
    return analysis::read_transfers_quickly(chosen.input, chosen.format, take, reading, cores,
                                            to_terminal);
  });
  if (!format) open_listing(checked.read.summary.samplerate);
  reader.finish();
  if (progress) progress->finish();
  format->end(reader, out);
  listing.commit();
  say_checked(checked);
  say_known_addresses(listed, setup);
}

}  // namespace

void add_smbus_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "smbus",
      "Reads the transfers of a capture as SMBus transactions, one a line: kind, command, data "
      "and PEC verdict, and, where a profile names the command (PMBus, Smart Battery, MLX90614 "
      "or a TOML file of your own), its name, value and unit.");
  auto options = std::make_shared<SmbusOptions>();
  add_capture_argument(*command, options->capture);
  add_input_options(*command, options->in, "-I,--input-format",
                    "Sample rate (8000000, 8M, 8MHz, 250k): adds times in seconds; for other "
                    "formats as for convert (a .sr or VCD file gives its own)");
  add_same_sample_option(*command, options->same_sample);
  command
      ->add_option_function<std::string>(
          "--format", [options](const std::string& name) { options->format = format_kind(name); },
          "text (for people), csv or jsonl")
      ->check(CLI::IsMember({"text", "csv", "jsonl"}))
      ->default_str("text");
  add_smbus_options(*command, options->profiles, "--device");
  command->add_option_function<std::string>(
      "--address",
      unless_help<std::string>(*command,
                               [options](const std::string& text) {
                                 options->only = parse_address7(text, "--address", true);
                               }),
      "Keep only the transactions with this 7-bit address (0x0B or 11; 0x00 to 0x7F)");
  as_output_file(command->add_option(
      "-o,--output", options->output,
      "Write to this file (complete or not at all) instead of standard output (-)"));
  command->callback([options] { list_transactions(*options); });
}

}  // namespace i2c::tool
