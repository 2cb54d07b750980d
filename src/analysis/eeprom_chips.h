// The serial EEPROMs of the 24Cxx family: size, page, word address and the block-select bits that
// some of them take from the device address to reach memory beyond the word address.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace i2c::analysis {

struct EepromChip {
  std::string_view name;
  std::uint32_t size;       // bytes, a power of two
  std::uint32_t page;       // bytes of the page buffer, a power of two
  unsigned address_bytes;   // word address bytes sent after the write-addressed device byte
  unsigned select_mask;     // block-select bits within the 7-bit device address
  std::uint32_t read_wrap;  // a sequential read wraps within blocks of this many bytes

  // The memory bits above the word address that `address7`'s block-select bits choose.
  std::uint32_t block_base(unsigned address7) const;
  // The address a sequential read moves on to from `address`.
  std::uint32_t next_read(std::uint32_t address) const {
    return (address & ~(read_wrap - 1)) | ((address + 1) & (read_wrap - 1));
  }
};

std::span<const EepromChip> eeprom_chips();
// Null when there is no chip of that name (compared ignoring case).
const EepromChip* find_eeprom_chip(std::string_view name);
// "24c01, 24c02, ...": for messages.
std::string chip_names();

}  // namespace i2c::analysis
