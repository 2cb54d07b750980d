// i2c-capture eeprom: rebuilds a serial EEPROM's content at its addresses from a capture of its
// bus, and says how much of it the capture showed.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "analysis/eeprom/eeprom_chips.h"
#include "analysis/eeprom/eeprom_conflicts.h"
#include "analysis/eeprom/eeprom_hints.h"
#include "analysis/eeprom/eeprom_image.h"
#include "analysis/eeprom/eeprom_report.h"
#include "analysis/transfers/bus_transfers.h"
#include "analysis/transfers/transfers_on_cores.h"
#include "capture/text/text_values.h"
#include "io/input_file.h"
#include "io/output_file.h"
#include "io/standard_input.h"
#include "tool/cli_values.h"
#include "tool/commands.h"
#include "tool/eeprom_options.h"
#include "tool/input_options.h"
#include "tool/progress.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

// A long read is handed over in pieces of this many bytes, so memory stays bounded.
constexpr std::size_t kPieceBytes = 4096;

struct EepromOptions {
  std::string capture = kDefaultCapture;
  InputOptions in;
  EepromChoice eeprom;
  std::string output = "eeprom.bin";
  std::string map;
  std::string report;
  SameSample same_sample = SameSample::Condition;
};

// No output may overwrite the capture or another output.
void check_outputs(const EepromOptions& o) {
  struct Named {
    const char* option;
    const std::string* file;
  };
  const Named files[] = {
      {"CAPTURE", &o.capture}, {"-o", &o.output}, {"--map", &o.map}, {"--report", &o.report}};
  for (std::size_t i = 1; i < std::size(files); ++i) {
    if (files[i].file->empty()) continue;
    for (std::size_t j = 0; j < i; ++j) {
      // Standard input is no file an output could overwrite.
      const bool from_pipe = j == 0 && io::is_standard_input(*files[j].file);
      if (!files[j].file->empty() && !from_pipe &&
          io::same_place(io::path_of(*files[i].file), io::path_of(*files[j].file))) {
        throw bad_usage(std::string(files[i].option) + ": " + *files[i].file +
                        " is also given as " + files[j].option);
      }
    }
  }
}

void write_all(io::OutputFile& file, const std::vector<std::uint8_t>& bytes) {
  file.write(bytes.data(), bytes.size());
}

void run_eeprom(const EepromOptions& o) {
  if (o.eeprom.chip == nullptr) {
    throw bad_usage("eeprom: --chip is required: one of " + analysis::chip_names());
  }
  const analysis::EepromSetup setup = eeprom_setup(o.eeprom);
  check_outputs(o);
  const ChosenInput chosen = choose_input(o.capture, o.in, true);

  // Created before the long read, so an unwritable place is known at once.
  io::OutputFile image_file(io::path_of(o.output));
  std::optional<io::OutputFile> map_file;
  if (!o.map.empty()) map_file.emplace(io::path_of(o.map));
  std::optional<io::OutputFile> report_file;
  if (!o.report.empty()) report_file.emplace(io::path_of(o.report));

  analysis::ConflictLog conflicts(
      o.report.empty() ? std::nullopt
                       : std::optional<std::filesystem::path>(io::path_of(o.report)));
  analysis::EepromImage image(setup, [&](const analysis::EepromConflict& c) { conflicts.add(c); });
  analysis::EepromHints hints(setup);
  analysis::CheckedRead checked;
  {
    Progress progress("eeprom", 0);
    analysis::TransferReading reading;
    reading.progress = [&](std::uint64_t done, std::uint64_t total) {
      progress.update(done, total);
    };
    reading.piece_bytes = kPieceBytes;  // on the cores too: the pieces of a long transfer
    reading.same_sample = o.same_sample;
    // Only the transfers that start in the window are rebuilt; a read there from the address
    // counter that a transfer before it set is a read from an unknown address.
    capture::SampleRange window;
    reading.began = [&](double rate, const capture::ChosenLines&) {
      window = o.in.window.range(rate);
    };
    const auto take = [&](const analysis::Transfer& t) {
      if (!window.contains(t.start)) return;
      image.take(t);
      hints.take(t);
    };
    // A large file of fixed-width samples is decoded on every core; the memory's rules, whose
    // state runs through the whole capture, take the transfers here in capture order.
    analysis::CorePlan plan;
    plan.threads = o.in.threads;
    checked = tool::reading(o.capture, [&] {
      return analysis::read_transfers_quickly(chosen.input, chosen.format, take, reading, plan);
    });
  }

  write_all(image_file, image.image());
  if (map_file) write_all(*map_file, image.map());
  if (report_file) {
    analysis::write_eeprom_report(image, conflicts,
                                  [&](std::string_view text) { report_file->write(text); });
  }
  // Every output complete before any replaces what was there: a failure leaves them all as they
  // were.
  image_file.finish(true);
  if (map_file) map_file->finish(true);
  if (report_file) report_file->finish(true);

  const bool output_on_stdout = image_file.is_standard_output() ||
                                (map_file && map_file->is_standard_output()) ||
                                (report_file && report_file->is_standard_output());
  std::FILE* const summary = output_on_stdout ? stderr : stdout;
  const auto said = [&](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), summary);
  };
  analysis::write_eeprom_summary(image, conflicts, report_file.has_value(), said);
  hints.write_notes(image, conflicts.count(), said);
  if (std::fflush(summary) != 0 || std::ferror(summary) != 0) {
    throw bad_input(output_on_stdout ? "standard error" : "standard output", "",
                    "cannot write the summary");
  }
  say_checked(checked);
  io::OutputFile::commit_together(
      {&image_file, map_file ? &*map_file : nullptr, report_file ? &*report_file : nullptr});
}

}  // namespace

void add_eeprom_command(CLI::App& app) {
  auto options = std::make_shared<EepromOptions>();
  CLI::App* command = app.add_subcommand(
      "eeprom",
      "Rebuild a serial EEPROM's (24Cxx) content at its addresses from a capture of its bus, and "
      "say how much of it the capture showed.");
  command->add_option("CAPTURE", options->capture,
                      "The capture (default tmp_ravu.bin): ours or any format convert reads; - "
                      "for standard input");
  add_chip_option(*command, options->eeprom,
                  "The memory (required): its part number, which also sets the page size "
                  "(24LC02B, AT24C256C, M24M02, CAT24C512, BR24G64, ...; any case, an ordering "
                  "code after '-' ignored), or a generic name: " +
                      analysis::chip_names())
      ->type_name("NAME");
  add_device_option(*command, options->eeprom,
                    "Its 7-bit device address with the block-select bits zero, as 0x50 or 80 "
                    "(default 0x50)")
      ->type_name("ADDR");
  add_page_option(*command, options->eeprom,
                  "Page buffer size in bytes, overriding the one --chip gives: a part number "
                  "gives its data sheet's, a generic name the most common one")
      ->type_name("N");
  add_counter_option(*command, options->eeprom,
                     "The address counter's value when the capture begins (for a capture that "
                     "begins with a current-address read)")
      ->type_name("ADDR");
  as_output_file(
      command->add_option("-o,--output", options->output, "The image (default eeprom.bin)"))
      ->type_name("IMAGE");
  add_fill_option(*command, options->eeprom, "The value of bytes never seen (default 0xFF)")
      ->type_name("BYTE");
  as_output_file(
      command->add_option("--map", options->map,
                          "Also write one byte per address: 0 unknown, 1 last known from a read, 2 "
                          "last known from a write"))
      ->type_name("MAPFILE");
  as_output_file(command->add_option("--report", options->report,
                                     "Also write the counts and every conflict as JSON"))
      ->type_name("REPORT.json");
  add_input_options(*command, options->in, "-I,--input-format",
                    "The sample rate, for formats that need it (as for convert)");
  add_same_sample_option(*command, options->same_sample);
  // One line, which the bash completion reads too.
  command->footer("Part numbers for --chip: " + analysis::part_names() + "\n\n" + app.get_footer());
  command->callback([options] { run_eeprom(*options); });
}

}  // namespace i2c::tool
