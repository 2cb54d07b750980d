#include "run/run.h"

#include <algorithm>
#include <memory>
#include <new>

#include "decode/bus_decoder.h"
#include "output/event_log.h"
#include "output/messages.h"
#include "output/rom_synthesis.h"
#include "run/capture_file.h"
#include "run/run_output.h"

namespace i2c {
namespace {

class Run {
 public:
  explicit Run(const RunSettings& settings)
      : settings_(settings), console_(settings.console, settings.console_passing) {}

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
  std::size_t piece_limit() const {
    // Even, so that no sample is split between two pieces.
    return std::max<std::size_t>(settings_.chunk_bytes & ~std::size_t{1}, 2);
  }
  bool load_first_piece();
  bool decode_rest(BusDecoder& decoder);

  const RunSettings& settings_;
  StreamWriter console_;
  CaptureFile capture_;
  std::unique_ptr<unsigned char[]> samples_;
  std::size_t piece_bytes_ = 0;  // bytes in samples_ now
  std::int64_t unread_ = 0;      // capture bytes not yet read
};

// Below the limit the capture is held whole, read in one request. From the limit on it is read in
// pieces of bounded size so memory stays small whatever the file's size.
bool Run::load_first_piece() {
  const std::int64_t length = capture_.length();
  if (length <= 0) return false;
  const bool whole = length < settings_.whole_capture_limit;
  piece_bytes_ =
      whole ? static_cast<std::size_t>(length)
            : static_cast<std::size_t>(std::min<std::int64_t>(length, std::int64_t(piece_limit())));
  samples_.reset(new (std::nothrow) unsigned char[piece_bytes_]);
  if (!samples_ || !capture_.read(samples_.get(), piece_bytes_)) return false;
  unread_ = length - static_cast<std::int64_t>(piece_bytes_);
  return true;
}

// Decodes what is loaded and then every further piece. Returns false when a read failed.
bool Run::decode_rest(BusDecoder& decoder) {
  for (;;) {
    if (!decoder.decode(samples_.get(), piece_bytes_ / 2)) return true;
    if (unread_ == 0) return true;
    piece_bytes_ =
        static_cast<std::size_t>(std::min<std::int64_t>(unread_, std::int64_t(piece_limit())));
    if (!capture_.read(samples_.get(), piece_bytes_)) return false;
    unread_ -= static_cast<std::int64_t>(piece_bytes_);
  }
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
  if (!load_first_piece()) {
    say(messages::kCaptureUnreadable);
    capture_.close();
    wait_for_key();
    return 0;
  }
  if (unread_ == 0) capture_.close();

  std::FILE* control = std::fopen("I2C_ctl.txt", "w+");
  if (control == nullptr) {
    say(messages::kControlNotCreated);
    wait_for_key();
    return 0;
  }
  std::FILE* image = std::fopen("I2C_data.bin", "wb+");
  if (image == nullptr) {
    say(messages::kImageNotCreated);
    wait_for_key();
    std::fclose(control);
    return 0;
  }

  StreamWriter control_file(control, StreamWriter::Passing::InBlocks);
  EventLog log(console_, control_file);
  RunOutput output(log, image, settings_.rom_synthesis);
  BusDecoder decoder(output);
  const bool read_all = decode_rest(decoder);
  capture_.close();

  if (output.image_write_failed()) {
    say(messages::kImageNotWritten);
    wait_for_key();
    control_file.close();
    std::fclose(image);
    return 0;
  }

  control_file.close();
  // A buffered image shows a failed write only when it is passed to the file at the close.
  const bool image_error = std::ferror(image) != 0;
  const bool image_stored = std::fclose(image) == 0 && !image_error;
  samples_.reset();

  if (!read_all) say(messages::kCaptureUnreadable);
  if (control_file.failed()) say(messages::kControlNotWritten);
  if (!image_stored) say(messages::kImageNotWritten);
  wait_for_key();
  return 0;
}

}  // namespace

int run_program(const RunSettings& settings) {
  Run run(settings);
  return run.go();
}

}  // namespace i2c
