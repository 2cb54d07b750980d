#include "output/rom_synthesis.h"

#include "output/messages.h"

namespace i2c {

void show_rom_banner(io::StreamWriter& console) {
  console.write(messages::kRomBanner);
  console.flush();
}

bool RomImage::take_data_byte(std::uint8_t byte, TransferPhase phase) {
  if (phase != TransferPhase::ReadAfterWrite) return false;
  // Bytes are appended in capture order; the memory address sent before is not used.
  write_failed_ = std::fwrite(&byte, 1, 1, image_file_) != 1;
  return write_failed_;
}

}  // namespace i2c
