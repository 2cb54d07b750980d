// The serial EEPROMs of the 24Cxx family: size, page, word address and the block-select bits that
// some of them take from the device address to reach memory beyond the word address. Each is
// known by its generic name (24c02) and by the part numbers vendors print on it (24LC02B,
// AT24C02D, M24C02, ...), which also fix the page size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
  // Whether `other` is addressed the same way: a part of the same generic chip.
  bool same_geometry(const EepromChip& other) const {
    return size == other.size && address_bytes == other.address_bytes &&
           select_mask == other.select_mask && read_wrap == other.read_wrap;
  }
};

// The generic chips, 24c01 to 24c1025, with the page size most vendors give them.
std::span<const EepromChip> eeprom_chips();
// The part numbers, each with its data sheet's page size.
std::span<const EepromChip> eeprom_parts();
// A generic chip or a part number, compared ignoring case. An ordering code after the part
// number, from the first '-' or '/' on (24LC256-I/P, AT24C02D-SSHM-T), is not part of it. Null
// when there is no such chip.
const EepromChip* find_eeprom_chip(std::string_view name);
// The page sizes of every chip and part addressed as `chip` is, smallest first.
std::vector<std::uint32_t> family_pages(const EepromChip& chip);
// "24c01, 24c02, ...": for messages.
std::string chip_names();
// "24AA01, 24LC01B, ...": for messages.
std::string part_names();
// The `count` part numbers closest to `name` (fewest letters to change, ignoring case).
std::vector<std::string_view> nearest_parts(std::string_view name, std::size_t count);
// What an unknown --chip is told: the nearest part numbers, and the generic chips with --page as
// the way out.
std::string unknown_chip_text(std::string_view name);

}  // namespace i2c::analysis
