// i2c-capture report: one self-contained HTML page of a capture: its transfers per device, a
// timeline, waveforms around the NACKs, timing violations and EEPROM conflicts, the bus timing
// and the EEPROM's memory map.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "analysis/eeprom_chips.h"
#include "analysis/report_facts.h"
#include "analysis/report_page.h"
#include "analysis/timing_limits.h"
#include "io/output_file.h"
#include "tool/cli_values.h"
#include "tool/commands.h"
#include "tool/progress.h"
#include "tool/tool_error.h"
#include "tool/whole_rate.h"

namespace i2c::tool {
namespace {

struct ReportOptions {
  std::string capture = "tmp_ravu.bin";
  std::string output;
  std::string chip;
  std::string device = "0x50";
  std::string page;
  std::string fill = "0xFF";
  std::string mode = "auto";
  std::string rate;
};

analysis::EepromSetup eeprom_setup(const ReportOptions& o) {
  const analysis::EepromChip* chip = analysis::find_eeprom_chip(o.chip);
  if (chip == nullptr) {
    throw bad_usage("--chip: unknown chip \"" + o.chip + "\"; the chips are " +
                    analysis::chip_names());
  }
  analysis::EepromSetup setup;
  setup.chip = *chip;
  setup.device = parse_address7(o.device, "--device");
  if ((setup.device & chip->select_mask) != 0) {
    throw bad_usage("--device: " + o.device +
                    " has block-select bits set, which choose the "
                    "memory block of a " +
                    std::string(chip->name));
  }
  setup.page = chip->page;
  if (!o.page.empty()) {
    const std::uint64_t page = parse_number(o.page, "--page", chip->size);
    if (page == 0 || (page & (page - 1)) != 0) {
      throw bad_usage("--page: " + o.page + " is not a power of two");
    }
    setup.page = static_cast<std::uint32_t>(page);
  }
  setup.fill = static_cast<std::uint8_t>(parse_number(o.fill, "--fill", 0xff));
  return setup;
}

// The one pass over the input, kept apart so that another input path can take its place.
void read_capture(const std::string& capture, analysis::ReportGatherer& gatherer) {
  std::error_code unknown;
  const auto bytes = std::filesystem::file_size(capture, unknown);
  Progress progress("report", unknown ? 0 : bytes);
  gatherer.read(capture, [&](std::uint64_t done) { progress.update(done); });
  progress.finish();
}

void write_report(const ReportOptions& o) {
  if (o.output.empty() || o.output == "-") {
    throw bad_usage("report: give the page's file with -o REPORT.html");
  }
  if (o.capture == "-") {
    throw bad_usage("report: the capture must be a file (its waveforms are read back from it)");
  }
  if (io::same_file(o.capture, o.output)) {
    throw bad_usage("-o " + o.output + ": that is the capture itself");
  }
  // The page replaces its target by a rename: a device such as /dev/null would be replaced too.
  std::error_code error;
  const auto kind = std::filesystem::status(o.output, error).type();
  if (!error && kind != std::filesystem::file_type::regular &&
      kind != std::filesystem::file_type::not_found) {
    throw bad_usage("-o " + o.output + ": not a regular file");
  }
  analysis::ReportSetup setup;
  if (!o.chip.empty()) setup.eeprom = eeprom_setup(o);
  std::uint64_t rate = 0;
  if (!o.rate.empty()) {
    rate = parse_whole_rate(o.rate);
    analysis::TimingSetup timing;
    timing.rate = rate;
    timing.mode = analysis::mode_from_name(o.mode);  // none for auto
    setup.timing = std::move(timing);
  }

  io::OutputFile file(o.output);  // before the long read, so an unwritable place shows at once
  analysis::ReportGatherer gatherer(std::move(setup));
  read_capture(o.capture, gatherer);

  analysis::ReportPage page;
  page.name = std::filesystem::path(o.capture).filename().string();
  page.format = "capture of ours (16-bit words, bit 0 SCL, bit 1 SDA)";
  page.capture = o.capture;
  page.rate = rate;
  analysis::write_report_page(page, gatherer, [&](std::string_view text) { file.write(text); });
  file.commit();
}

}  // namespace

void add_report_command(CLI::App& app) {
  auto options = std::make_shared<ReportOptions>();
  CLI::App* command = app.add_subcommand(
      "report",
      "Writes one self-contained HTML page of a capture of ours: the transfers per device, a "
      "timeline, waveforms around the first transfer, NACKs, timing violations and EEPROM "
      "conflicts, the bus timing (with a sample rate) and an EEPROM's memory map (with --chip).");
  command
      ->add_option("CAPTURE", options->capture, "Capture file (16-bit words, bit 0 SCL, bit 1 SDA)")
      ->capture_default_str();
  command->add_option("-o,--output", options->output, "The page (written complete or not at all)")
      ->type_name("REPORT.html")
      ->required();
  command
      ->add_option("--chip", options->chip,
                   "Also draw this EEPROM's memory: " + analysis::chip_names())
      ->type_name("NAME");
  command->add_option("--device", options->device, "The EEPROM's 7-bit address (default 0x50)")
      ->type_name("ADDR");
  command
      ->add_option("--page", options->page, "The EEPROM's page buffer size, overriding the chip's")
      ->type_name("N");
  command->add_option("--fill", options->fill, "The value of bytes never seen (default 0xFF)")
      ->type_name("BYTE");
  command
      ->add_option("--mode", options->mode,
                   "Timing limits: standard, fast, fast-plus, or auto (the slowest mode the "
                   "fastest clock allows)")
      ->check(CLI::IsMember({"auto", "standard", "fast", "fast-plus"}))
      ->capture_default_str();
  command->add_option("--samplerate", options->rate,
                      "Sample rate in whole Hz (8M, 12.5M): times, and the timing check");
  command->callback([options] { write_report(*options); });
}

}  // namespace i2c::tool
