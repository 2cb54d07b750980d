#include "run/run.h"

#include "decode/bus_decoder.h"
#include "io/capture_file.h"
#include "io/capture_pieces.h"
#include "io/open_file.h"
#include "output/event_log.h"
#include "output/messages.h"
#include "output/rom_synthesis.h"
#include "run/run_output.h"

namespace i2c {
namespace {

class Run {
 public:
  explicit Run(const RunSettings& settings)
      : settings_(settings),
        console_(settings.console, settings.console_passing),
        control_writer_(nullptr, StreamWriter::Passing::InBlocks),
        pieces_(capture_) {}

  int go();

 private:
  void say(std::string_view message) {
    console_.write(message);
    console_.flush();
  }
  // Whatever was shown must be on the console before the wait begins.
  void wait_for_key() {
    console_.flush();
    settings_.wait_for_key();
  }
  bool decode_pieces(BusDecoder& decoder);

  const RunSettings& settings_;
  // Each output file has one owner, which closes it; the writers in front of them go first.
  OpenFile control_;
  OpenFile image_;
  StreamWriter console_;
  StreamWriter control_writer_;
  CaptureFile capture_;
  CapturePieces pieces_;
};

// Decodes the piece at hand and every further one. Returns false when a read failed.
bool Run::decode_pieces(BusDecoder& decoder) {
  do {
    if (!decoder.decode(pieces_.bytes(), pieces_.size() / 2)) return true;
  } while (pieces_.next());
  return !pieces_.read_failed();
}

int Run::go() {
  if (settings_.rom_synthesis) {
    show_rom_banner(console_);
    wait_for_key();
  }

  if (!capture_.open()) {
    say(messages::kCaptureUnreadable);
    wait_for_key();
    return 0;
  }
  // Everything the run needs is had before an output file is touched: a capture that cannot be
  // read, or memory that cannot be had, leaves the outputs as they were.
  EventLog log(console_, control_writer_);
  RunOutput output(log, nullptr, settings_.rom_synthesis);
  BusDecoder decoder(output);
  if (!decoder.has_edge_buffer() || !console_.has_block() || !control_writer_.has_block() ||
      !pieces_.obtain_buffer(settings_.piece_bytes) || !pieces_.read_first()) {
    say(messages::kCaptureUnreadable);
    capture_.close();
    wait_for_key();
    return 0;
  }

  if (!control_.open("I2C_ctl.txt", "w+")) {
    say(messages::kControlNotCreated);
    wait_for_key();
    return 0;
  }
  if (!image_.open("I2C_data.bin", "wb+")) {
    say(messages::kImageNotCreated);
    wait_for_key();
    return 0;  // the control file is closed when the run ends, after the wait
  }

  control_writer_.attach(control_.get());
  output.attach_image(image_.get());
  const bool read_all = decode_pieces(decoder);
  capture_.close();

  if (output.image_write_failed()) {
    say(messages::kImageNotWritten);
    wait_for_key();
    control_writer_.finish();
    control_.close();
    image_.close();
    return 0;
  }

  control_writer_.finish();
  const bool control_stored = control_.close() && !control_writer_.failed();
  const bool image_stored = image_.close();

  if (!read_all) say(messages::kCaptureUnreadable);
  if (!control_stored) say(messages::kControlNotWritten);
  if (!image_stored) say(messages::kImageNotWritten);
  wait_for_key();
  return 0;
}

}  // namespace

int run_program(const RunSettings& settings) noexcept {
  // Nothing in a run throws: every buffer is taken without throwing and reported as a capture
  // that cannot be read. Should the key wait given throw all the same, the run ends there.
  try {
    Run run(settings);
    return run.go();
  } catch (...) {
    return 0;
  }
}

}  // namespace i2c
