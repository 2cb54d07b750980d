// Writes tmp_ravu.bin: a capture of a 24C02-style serial EEPROM at 0xA0 on an I2C bus.
//
// The bus first writes one byte (memory address 0x08, value 0x5A), then reads eight bytes from
// memory address 0x00 with a random read (write-addressed, then a repeated START and
// read-addressed), then reads one more byte from the current address. Ten samples per bit;
// bits 2 to 15 of every word hold other logic-analyzer channels and are ignored by the decoder.
// Usage: make_example [PATH]   (default: tmp_ravu.bin)
#include <cstdio>
#include <fstream>
#include <string>

#include "support/capture_builder.h"

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "tmp_ravu.bin";
  i2c::testing::CaptureBuilder bus(i2c::testing::BitParts{3, 4, 3});
  bus.with_noise(2026);
  bus.idle(20);
  bus.start().byte(0xa0).ack().byte(0x08).ack().byte(0x5a).ack().stop();
  bus.idle(20);
  bus.random_read(0xa0, 0x00, {0x49, 0x32, 0x43, 0x2d, 0x44, 0x45, 0x43, 0x21});
  bus.idle(20);
  bus.start().byte(0xa1).ack().byte(0x5a).nack().stop();
  bus.idle(20);
  std::ofstream out(path, std::ios::binary);
  out << bus.file_bytes();
  if (!out.flush()) {
    std::perror(path.c_str());
    return 1;
  }
  return 0;
}
