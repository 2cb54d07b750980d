// The input options every subcommand that reads a capture shares: -I/--input-format, --scl,
// --sda, --samplerate, --unitsize, --threads and the window of time --from and --to, read the same
// way everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/bus/line_check.h"
#include "capture/capture_input.h"
#include "capture/sample_window.h"
#include "capture/text/text_values.h"
#include "decode/bus_decoder.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace i2c::tool {

// The capture read when none is named, and the one `convert` writes: i2c-decode's own.
inline constexpr const char* kDefaultCapture = "tmp_ravu.bin";

// Filled as the command line is parsed, each value read by its one parser (tool/cli_values.h);
// what is not given stays empty.
struct InputOptions {
  std::optional<capture::InputFormat> format;    // -I: else told from the input
  capture::LineChoice lines;                     // --scl, --sda, as the input names its channels
  std::optional<capture::RateValue> samplerate;  // --samplerate (whole, with RateKind::WholeHz)
  std::optional<unsigned> unitsize;              // --unitsize
  unsigned threads = 0;  // --threads: 1 works in order on one thread; 0 (not given): the cores
  bool verbose = false;  // --verbose: say how many threads the work had (tool/main.cpp)
  capture::SampleWindow window;  // --from, --to
};

// Makes `option` a file to write, refused on the command line, before the run, when it is empty
// or names a folder ("dir", "dir/"). Returns `option`.
CLI::Option* as_output_file(CLI::Option* option);

// The positional CAPTURE of a subcommand that reads one, defaulting to what `capture` holds.
void add_capture_argument(CLI::App& command, std::string& capture);

// What --samplerate must be: any rate, or a whole number of Hz, for work that counts samples
// exactly ("12.5M" is 12500000 Hz; "12.5" is refused).
enum class RateKind { Any, WholeHz };

// `format_names`: the option's names, "-I,--input-format" (convert adds its --format).
// `samplerate_help`: what the rate is for in this subcommand.
void add_input_options(CLI::App& command, InputOptions& options, const std::string& format_names,
                       const std::string& samplerate_help, RateKind rate = RateKind::Any);

// --same-sample, for every subcommand that decodes the bus: what an SDA change in the very sample
// in which SCL rises means (default: a START or STOP, as the control file reads it).
void add_same_sample_option(CLI::App& command, SameSample& rule);

// The input `name` as the options describe it, with its format: the one given, else the one its
// name or first bytes show, else (when `fall_back` is set) our own capture format. Usage errors
// for options that do not fit the format.
struct ChosenInput {
  capture::CaptureInput input;
  capture::InputFormat format = capture::InputFormat::Capture;
};
ChosenInput choose_input(const std::string& name, const InputOptions& options, bool fall_back);

// On standard error: the lines picked (unless `picked` is false: the summary says it) and every
// warning about the lines read.
void say_checked(const analysis::CheckedRead& checked, bool picked = true);

}  // namespace i2c::tool
