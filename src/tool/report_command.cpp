// i2c-capture report: one self-contained HTML page of a capture: its transfers per device, a
// timeline, waveforms around the NACKs, timing violations and EEPROM conflicts, the bus timing
// and the EEPROM's memory map.
#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "analysis/bus/line_check.h"
#include "analysis/eeprom/eeprom_chips.h"
#include "analysis/report/report_facts.h"
#include "analysis/report/report_page.h"
#include "analysis/timing/timing_limits.h"
#include "capture/formats.h"
#include "capture/word_sink.h"
#include "io/file_beside.h"
#include "io/file_error.h"
#include "io/input_file.h"
#include "io/output_file.h"
#include "io/standard_input.h"
#include "tool/cli_values.h"
#include "tool/commands.h"
#include "tool/eeprom_options.h"
#include "tool/input_options.h"
#include "tool/progress.h"
#include "tool/smbus_options.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

struct ReportOptions {
  std::string capture = kDefaultCapture;
  std::string output;
  EepromChoice eeprom;
  std::optional<analysis::TimingMode> mode;  // none: auto
  InputOptions in;
  SameSample same_sample = SameSample::Condition;
  SmbusProfiles smbus;
};

// The words of any input into the report's gatherer, which is made once the input has told its
// rate. When the waveforms cannot be read back from the input itself (another format, or a pipe),
// the words are also kept in a scratch file of ours beside the page, removed afterwards.
class ReportWords final : public capture::WordSink {
 public:
  ReportWords(analysis::ReportSetup setup, std::optional<std::uint64_t> given_rate,
              std::optional<std::uint64_t> known_samples, std::optional<analysis::TimingMode> mode,
              const std::filesystem::path& spool_beside, const capture::SampleWindow& window)
      : setup_(std::move(setup)),
        window_(window),
        given_rate_(given_rate),
        known_samples_(known_samples),
        mode_(mode) {
    if (!spool_beside.empty()) {
      spool_.emplace(spool_beside, ".samples-", "the waveforms' scratch file");
    }
  }

  void begin(double samplerate, const capture::ChosenLines&) override { start(samplerate); }
  void take(const unsigned char* words, std::size_t count) override {
    if (!gatherer_) start(0);
    gatherer_->feed(words, count);
    if (spool_ && count != 0 && std::fwrite(words, 2, count, spool_->stream()) != count) {
      throw io::FileError(
          io::name_text(spool_->path()), "",
          std::string("cannot write the waveforms' scratch file: ") + std::strerror(errno));
    }
  }

  // The gatherer, made now if the input had no sample to begin with.
  analysis::ReportGatherer& gatherer(double samplerate) {
    if (!gatherer_) start(samplerate);
    return *gatherer_;
  }
  std::uint64_t rate() const { return rate_; }
  // The capture of ours the waveforms are read from: the scratch file, closed and opened to be
  // read, or `input`, as it was opened.
  std::shared_ptr<const io::InputFile> samples_file(std::shared_ptr<const io::InputFile> input) {
    if (!spool_) return input;
    if (!spool_->close()) {
      throw io::FileError(
          io::name_text(spool_->path()), "",
          std::string("cannot write the waveforms' scratch file: ") + std::strerror(errno));
    }
    return spool_->open_as_input();
  }

 private:
  void start(double samplerate) {
    if (gatherer_) return;
    rate_ = given_rate_ ? *given_rate_ : rate_of_file(samplerate);
    setup_.window = window_.range(given_rate_ ? static_cast<double>(*given_rate_) : samplerate);
    if (rate_ != 0) {
      analysis::TimingSetup timing;
      timing.rate = rate_;
      timing.mode = mode_;
      setup_.timing = std::move(timing);
    }
    gatherer_ = std::make_unique<analysis::ReportGatherer>(std::move(setup_), known_samples_);
  }
  // The file's own rate when it is a whole number of Hz (the timing check counts in whole Hz);
  // else none, and the page says that a rate is needed.
  static std::uint64_t rate_of_file(double samplerate) {
    if (samplerate <= 0 || std::floor(samplerate) != samplerate || samplerate > 1e15) return 0;
    return static_cast<std::uint64_t>(samplerate);
  }

  analysis::ReportSetup setup_;
  const capture::SampleWindow& window_;
  std::optional<std::uint64_t> given_rate_;
  std::optional<std::uint64_t> known_samples_;
  std::optional<analysis::TimingMode> mode_;
  std::uint64_t rate_ = 0;
  std::optional<io::FileBeside> spool_;
  std::unique_ptr<analysis::ReportGatherer> gatherer_;
};

std::string format_text(capture::InputFormat format) {
  if (format == capture::InputFormat::Capture) {
    return "capture of ours (16-bit words, bit 0 SCL, bit 1 SDA)";
  }
  return std::string(capture::format_of(format).name);
}

void write_report(const ReportOptions& o) {
  if (o.output.empty() || o.output == "-") {
    throw bad_usage("report: give the page's file with -o REPORT.html");
  }
  const bool from_pipe = io::is_standard_input(o.capture);
  if (!from_pipe && io::same_file(io::path_of(o.capture), io::path_of(o.output))) {
    throw bad_usage("-o " + o.output + ": that is the capture itself");
  }
  // The page replaces its target by a rename: a device such as /dev/null would be replaced too.
  std::error_code error;
  const auto kind = std::filesystem::status(io::path_of(o.output), error).type();
  if (!error && kind != std::filesystem::file_type::regular &&
      kind != std::filesystem::file_type::not_found) {
    throw bad_usage("-o " + o.output + ": not a regular file");
  }
  const ChosenInput chosen = choose_input(o.capture, o.in, true);
  analysis::ReportSetup setup;
  if (o.eeprom.chip != nullptr) setup.eeprom = eeprom_setup(o.eeprom);
  setup.same_sample = o.same_sample;
  // An SMBus section with a profile given; the profiles outlive the gatherer that points there.
  if (o.smbus.given()) setup.smbus = o.smbus.setup;
  const std::optional<std::uint64_t> given_rate =
      o.in.samplerate ? o.in.samplerate->whole : std::nullopt;

  // A capture file of ours is read back for the waveforms, and its length is known at once.
  const std::shared_ptr<io::InputFile> input = chosen.input.shared_file();
  const bool ours = input && input->positioned() && chosen.format == capture::InputFormat::Capture;
  std::optional<std::uint64_t> known_samples;
  if (ours) known_samples = input->size() / 2;

  io::OutputFile file(
      io::path_of(o.output));  // before the long read, so an unwritable place shows at once
  ReportWords words(std::move(setup), given_rate, known_samples, o.mode,
                    ours ? std::filesystem::path() : io::path_of(o.output), o.in.window);
  analysis::CheckedRead checked;
  {
    Progress progress("report", 0);
    checked = analysis::read_checked(
        chosen.input, chosen.format, words,
        [&](std::uint64_t done, std::uint64_t total) { progress.update(done, total); });
  }
  analysis::ReportGatherer& gatherer = words.gatherer(checked.read.summary.samplerate);
  gatherer.finish(checked.read.samples);
  if (auto warning = gatherer.same_sample_warning())
    checked.warnings.push_back(std::move(*warning));

  analysis::ReportPage page;
  page.name = input && input->is_standard_input()
                  ? std::string("standard input")
                  : io::name_text(io::path_of(o.capture).filename());
  page.format = format_text(checked.read.format);
  page.capture = words.samples_file(ours ? input : nullptr);
  page.rate = words.rate();
  if (checked.picked) {
    // A sentence of its own on the page: capitalised, with a full stop.
    page.picked = analysis::lines_picked_text(*checked.picked) + ".";
    page.picked[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(page.picked[0])));
  }
  page.warnings = checked.warnings;
  analysis::write_report_page(page, gatherer, [&](std::string_view text) { file.write(text); });
  file.finish();
  say_checked(checked);
  file.commit();
}

}  // namespace

void add_report_command(CLI::App& app) {
  auto options = std::make_shared<ReportOptions>();
  CLI::App* command = app.add_subcommand(
      "report",
      "Writes one self-contained HTML page of a capture: the transfers per device, a "
      "timeline, waveforms around the first transfer, NACKs, timing violations and EEPROM "
      "conflicts, the bus timing (with a sample rate), an EEPROM's memory map (with --chip) and "
      "the SMBus transactions per device and command, PEC failures drawn (with --profile or "
      "--smbus-device).");
  add_capture_argument(*command, options->capture);
  add_input_options(*command, options->in, "-I,--input-format",
                    "Sample rate in whole Hz (8M, 12.5M): times, and the timing check; for inputs "
                    "that record one it overrides theirs",
                    RateKind::WholeHz);
  as_output_file(command->add_option("-o,--output", options->output,
                                     "The page (written complete or not at all)"))
      ->type_name("REPORT.html")
      ->required();
  add_chip_option(*command, options->eeprom,
                  "Also draw this EEPROM's memory: " + analysis::chip_names())
      ->type_name("NAME");
  add_device_option(*command, options->eeprom, "The EEPROM's 7-bit address (default 0x50)")
      ->type_name("ADDR");
  add_page_option(*command, options->eeprom, "The EEPROM's page buffer size, overriding the chip's")
      ->type_name("N");
  add_fill_option(*command, options->eeprom, "The value of bytes never seen (default 0xFF)")
      ->type_name("BYTE");
  command
      ->add_option_function<std::string>(
          "--mode",
          [options](const std::string& name) { options->mode = analysis::mode_from_name(name); },
          "Timing limits: standard, fast, fast-plus, or auto (the slowest mode the "
          "fastest clock allows)")
      ->check(CLI::IsMember({"auto", "standard", "fast", "fast-plus"}))
      ->default_str("auto");
  add_same_sample_option(*command, options->same_sample);
  add_smbus_options(*command, options->smbus, "--smbus-device");
  command->footer("Part numbers for --chip: " + analysis::part_names() + "\n\n" + app.get_footer());
  command->callback([options] { write_report(*options); });
}

}  // namespace i2c::tool
