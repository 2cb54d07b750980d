// SMBus's packet error code: CRC-8 with the polynomial x^8 + x^2 + x + 1, from 0, most
// significant bit first, over every byte of a transaction before it, address bytes included.
#pragma once

#include <array>
#include <cstdint>

namespace i2c::analysis::smbus {

namespace pec_detail {
constexpr std::array<std::uint8_t, 256> table() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 0x80) != 0 ? ((c << 1) ^ 0x07) & 0xFF : (c << 1);
    t[i] = static_cast<std::uint8_t>(c);
  }
  return t;
}
inline constexpr std::array<std::uint8_t, 256> kTable = table();
}  // namespace pec_detail

constexpr std::uint8_t pec_update(std::uint8_t crc, std::uint8_t byte) {
  return pec_detail::kTable[crc ^ byte];
}

}  // namespace i2c::analysis::smbus
