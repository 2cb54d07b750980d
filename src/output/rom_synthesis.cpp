#include "output/rom_synthesis.h"

#include "output/messages.h"

namespace i2c {

void show_rom_banner(StreamWriter& console) {
  console.write(messages::kRomBanner);
  console.flush();
}

bool rom_take_byte(std::uint8_t byte, TransferPhase phase, std::FILE* image_file) {
  if (phase != TransferPhase::ReadAfterWrite) return false;
  // Bytes are appended in capture order; the memory address sent before is not used.
  return std::fwrite(&byte, 1, 1, image_file) != 1;
}

}  // namespace i2c
