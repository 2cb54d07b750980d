// What the decoder's events turn into during a run: lines of the event log and, with ROM
// synthesis on, bytes of the image file.
#pragma once

#include <cstdio>

#include "decode/event_sink.h"
#include "output/event_log.h"
#include "output/rom_synthesis.h"

namespace i2c {

class RunOutput final : public EventSink {
 public:
  RunOutput(EventLog& log, std::FILE* image_file, bool rom_synthesis)
      : log_(log), image_file_(image_file), rom_synthesis_(rom_synthesis) {}

  void log_event(EventKind kind, EventText text, std::uint64_t) override {
    log_.log_event(kind, text);
  }
  bool take_data_byte(std::uint8_t byte, TransferPhase phase) override {
    image_write_failed_ = rom_synthesis_ && rom_take_byte(byte, phase, image_file_);
    return image_write_failed_;
  }
  void attach_image(std::FILE* image_file) { image_file_ = image_file; }
  bool image_write_failed() const { return image_write_failed_; }

 private:
  EventLog& log_;
  std::FILE* image_file_;
  bool rom_synthesis_;
  bool image_write_failed_ = false;
};

}  // namespace i2c
