// i2c-capture timing: is the bus within the I2C-bus timing limits of its mode? Measured from a
// capture of ours in one pass, with the uncertainty of one sample at every edge.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "analysis/timing_check.h"
#include "analysis/timing_report.h"
#include "io/output_file.h"
#include "io/piece_buffer.h"
#include "io/temporary_file.h"
#include "platform/binary_output.h"
#include "tool/commands.h"
#include "tool/progress.h"
#include "tool/tool_error.h"
#include "tool/whole_rate.h"

namespace i2c::tool {
namespace {

// The exit status of --fail-on-violation when a limit was violated.
constexpr auto kViolated = static_cast<ExitStatus>(3);
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

struct TimingOptions {
  std::string capture = "tmp_ravu.bin";
  std::string rate;
  std::string mode = "auto";
  std::string format = "text";
  std::string output;
  bool fail_on_violation = false;
};

class ScratchFile final : public analysis::ScratchStore {
 public:
  explicit ScratchFile(const std::filesystem::path& beside) : file_(beside) {}
  void write(std::string_view bytes) override { file_.write(bytes); }
  void read_back(const std::function<void(std::string_view)>& sink) override {
    file_.read_back(sink);
  }

 private:
  io::TemporaryFile file_;
};

bool to_standard_output(const TimingOptions& o) {
  return o.output.empty() || o.output == "-";
}

// The capture's words in pieces, from a file or a pipe (`-` is standard input), each piece read
// into one buffer that starts on a page boundary (the kernel copies into that much faster).
class CaptureInput {
 public:
  explicit CaptureInput(const std::string& name) : name_(name == "-" ? "standard input" : name) {
    if (name == "-") {
      platform::set_binary_mode(stdin);
      stream_ = stdin;
    } else {
      std::error_code error;
      if (std::filesystem::is_directory(name, error)) {
        throw bad_input(name, "", "is a folder, not a capture file");
      }
      stream_ = std::fopen(name.c_str(), "rb");
      if (stream_ == nullptr) {
        throw bad_input(name, "", std::string("cannot open: ") + std::strerror(errno));
      }
      owned_ = true;
      const auto size = std::filesystem::file_size(name, error);
      if (!error) size_ = size;
    }
    if (!buffer_.obtain(kPieceBytes)) throw std::bad_alloc();
  }
  CaptureInput(const CaptureInput&) = delete;
  CaptureInput& operator=(const CaptureInput&) = delete;
  ~CaptureInput() {
    if (owned_) std::fclose(stream_);
  }

  std::uint64_t size() const { return size_; }  // 0 when unknown (a pipe)

  // Calls `piece(words, count)` until the input ends; a stray odd final byte is ignored.
  template <class Piece>
  void read(Piece&& piece) {
    std::uint64_t done = 0;
    for (;;) {
      const std::size_t got = std::fread(buffer_.piece(), 1, kPieceBytes, stream_);
      if (got < kPieceBytes && std::ferror(stream_) != 0) {
        throw bad_input(name_, io::at_byte(done + got),
                        std::string("read failed: ") + std::strerror(errno));
      }
      done += got;
      if (got / 2 != 0) piece(buffer_.piece(), got / 2, done);
      if (got < kPieceBytes) return;
    }
  }

 private:
  std::string name_;
  std::FILE* stream_ = nullptr;
  bool owned_ = false;
  std::uint64_t size_ = 0;
  io::PieceBuffer buffer_;
};

void write_standard_output(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
      std::fflush(stdout) == 0) {
    return;
  }
  // A reader that went away (`| head`) ends the work quietly.
  if (errno == EPIPE) throw OutputClosed{};
  throw bad_input("standard output", "", std::string("cannot write: ") + std::strerror(errno));
}

void check_timing(const TimingOptions& o) {
  if (o.rate.empty()) {
    throw bad_usage(
        "timing: the sample rate is required (a capture of ours does not record it): give "
        "--samplerate RATE, such as 8M");
  }
  const std::uint64_t rate = parse_whole_rate(o.rate);
  if (!to_standard_output(o) && o.capture != "-" && io::same_file(o.capture, o.output)) {
    throw bad_usage("-o " + o.output + ": that is the capture itself");
  }

  CaptureInput input(o.capture);
  // Created before the long read, so an unwritable place is known at once.
  std::optional<io::OutputFile> file;
  if (!to_standard_output(o)) file.emplace(o.output);

  analysis::TimingSetup setup;
  setup.rate = rate;
  setup.mode = analysis::mode_from_name(o.mode);  // none for auto
  setup.keep_violations = o.format == "json";     // the text shows the first few
  const std::filesystem::path beside = [&] {
    if (file) return std::filesystem::path(o.output);
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) throw bad_input("the folder for temporary files", "", error.message());
    return folder / "i2c-capture-timing";
  }();
  setup.scratch = [beside] { return std::make_unique<ScratchFile>(beside); };
  const auto made = std::make_unique<analysis::TimingCheck>(std::move(setup));  // large
  analysis::TimingCheck& check = *made;
  std::uint64_t samples = 0;
  {
    Progress progress("timing", input.size());
    input.read([&](const unsigned char* words, std::size_t count, std::uint64_t done) {
      check.feed_capture(words, count);
      samples += count;
      progress.update(done);
    });
  }
  const analysis::TimingSummary& summary = check.finish(samples);

  if (!file) platform::set_binary_mode(stdout);
  const analysis::ReportSink out = [&](std::string_view bytes) {
    if (file) {
      file->write(bytes);
    } else {
      write_standard_output(bytes);
    }
  };
  if (o.format == "json") {
    analysis::write_timing_json(check, out);
  } else {
    analysis::write_timing_text(summary, out);
  }
  if (file) file->commit();
  if (o.fail_on_violation && summary.violations != 0) throw ToolError(kViolated, "");
}

}  // namespace

void add_timing_command(CLI::App& app) {
  auto options = std::make_shared<TimingOptions>();
  CLI::App* command = app.add_subcommand(
      "timing",
      "Measures the bus timing of a capture of ours (START and STOP hold, set-up and bus free "
      "times, SCL low and high periods and clock, data set-up, hold and valid times) against the "
      "I2C-bus limits of its mode, each figure uncertain by one sample.");
  command->add_option("CAPTURE", options->capture, "Capture file, or - for standard input")
      ->capture_default_str();
  command->add_option("--samplerate", options->rate,
                      "Sample rate in whole Hz (required): 8000000, 8M, 12.5M, 250k");
  command
      ->add_option("--mode", options->mode,
                   "The limits to check against: standard (100 kHz), fast (400 kHz), fast-plus "
                   "(1 MHz), or auto: the slowest mode the fastest clock measured allows")
      ->check(CLI::IsMember({"auto", "standard", "fast", "fast-plus"}))
      ->capture_default_str();
  command->add_option("--format", options->format, "text (for people) or json")
      ->check(CLI::IsMember({"text", "json"}))
      ->capture_default_str();
  command->add_option("-o,--output", options->output,
                      "Write to this file (complete or not at all) instead of standard output (-)");
  command->add_flag("--fail-on-violation", options->fail_on_violation,
                    "Exit with status 3 when any limit is violated");
  command->footer(
      "Exit status: 0 whether or not limits are violated (3 with --fail-on-violation "
      "when any is), 1 for an unreadable capture or unwritable output, 2 for a bad "
      "command line or a missing sample rate.");
  command->callback([options] { check_timing(*options); });
}

}  // namespace i2c::tool
