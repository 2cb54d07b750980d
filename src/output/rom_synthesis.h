// ROM synthesis: rebuilds a serial memory's content from the bytes it was read with after being
// addressed for writing (the random read of serial EEPROMs).
#pragma once

#include <cstdint>
#include <cstdio>

#include "decode/bus_types.h"
#include "decode/byte_sink.h"
#include "io/stream_writer.h"

namespace i2c {

// Shows the banner, ending in a prompt with no line end; the caller then waits for a key.
void show_rom_banner(io::StreamWriter& console);

// Appends each data byte finished during a read after write to the image file.
class RomImage final : public ByteSink {
 public:
  explicit RomImage(std::FILE* image_file = nullptr) : image_file_(image_file) {}
  void attach(std::FILE* image_file) { image_file_ = image_file; }

  // Returns true when the write did not deliver the byte, so the run must end.
  bool take_data_byte(std::uint8_t byte, TransferPhase phase) override;
  bool write_failed() const { return write_failed_; }

 private:
  std::FILE* image_file_;
  bool write_failed_ = false;
};

}  // namespace i2c
