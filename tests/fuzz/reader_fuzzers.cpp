// libFuzzer targets, one per capture reader, chosen at build time by I2C_FUZZ_READER: the input
// is the file the reader is given (for Saleae binary, two files: the first byte says where the
// SCL file ends and the SDA file starts). The first bytes of some also choose the options.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_files.h"

namespace {

using i2c::capture::ReadOptions;
using i2c::fuzz::folder;
using i2c::fuzz::write_bytes;

// Options from one byte: lines by name, or by number; with a sample rate or without.
ReadOptions options_from(std::uint8_t choice) {
  ReadOptions o;
  if (choice & 1) o.lines = {std::to_string((choice >> 1) & 7), std::to_string((choice >> 4) & 7)};
  if (choice & 0x80) o.samplerate = 1e6;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  ReadOptions options = options_from(data[0]);
#if I2C_FUZZ_READER == 1
  write_bytes(folder() / "in.sr", bytes);
  i2c::fuzz::convert(i2c::capture::read_sigrok_session, folder() / "in.sr", options);
#elif I2C_FUZZ_READER == 2
  write_bytes(folder() / "in.vcd", bytes);
  i2c::fuzz::convert(i2c::capture::read_vcd, folder() / "in.vcd", options);
  i2c::fuzz::same_in_pieces(i2c::capture::read_vcd, folder() / "in.vcd", options,
                            static_cast<unsigned>(size * 31 + data[0]));
#elif I2C_FUZZ_READER == 3
  if (options.samplerate <= 0) options.samplerate = 1e6;  // a CSV gives none
  write_bytes(folder() / "in.csv", bytes);
  i2c::fuzz::convert(i2c::capture::read_saleae_csv, folder() / "in.csv", options);
  i2c::fuzz::same_in_pieces(i2c::capture::read_saleae_csv, folder() / "in.csv", options,
                            static_cast<unsigned>(size * 31 + data[0]));
#elif I2C_FUZZ_READER == 4
  const std::size_t split =
      bytes.empty() ? 0 : (static_cast<std::size_t>(data[0]) * bytes.size()) / 255;
  const auto dir = folder() / "saleae";
  std::filesystem::create_directories(dir);
  write_bytes(dir / "digital_0.bin", bytes.substr(0, split));
  write_bytes(dir / "digital_1.bin", bytes.substr(split));
  options.lines = {"0", "1"};
  i2c::fuzz::convert(i2c::capture::read_saleae_binary, dir, options);
#elif I2C_FUZZ_READER == 5
  options.unitsize = 1 + data[0] % 5;
  options.lines = {std::to_string(data[0] % (8 * options.unitsize)),
                   std::to_string((data[0] / 7 + 1) % (8 * options.unitsize))};
  write_bytes(folder() / "in.raw", bytes);
  i2c::fuzz::convert(i2c::capture::read_raw_samples, folder() / "in.raw", options);
#else
#error "I2C_FUZZ_READER names no reader"
#endif
  return 0;
}
