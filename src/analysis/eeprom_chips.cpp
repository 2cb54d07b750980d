/*
 * Holds the fixed table of supported chips and looks them up by name. The results point into that
 * table, which has static storage, so callers may keep them without owning anything.
 */
#include "analysis/eeprom_chips.h"

#include <array>
#include <bit>
#include <cctype>

namespace i2c::analysis {
namespace {

constexpr std::uint32_t kKiB = 1024;

// Page sizes are the common ones; vendors differ, which --page covers.
constexpr std::array kChips{
    EepromChip{"24c01", 128, 8, 1, 0, 128},
    EepromChip{"24c02", 256, 8, 1, 0, 256},
    EepromChip{"24c04", 512, 16, 1, 0x1, 512},
    EepromChip{"24c08", 1 * kKiB, 16, 1, 0x3, 1 * kKiB},
    EepromChip{"24c16", 2 * kKiB, 16, 1, 0x7, 2 * kKiB},
    EepromChip{"24c32", 4 * kKiB, 32, 2, 0, 4 * kKiB},
    EepromChip{"24c64", 8 * kKiB, 32, 2, 0, 8 * kKiB},
    EepromChip{"24c128", 16 * kKiB, 64, 2, 0, 16 * kKiB},
    EepromChip{"24c256", 32 * kKiB, 64, 2, 0, 32 * kKiB},
    EepromChip{"24c512", 64 * kKiB, 128, 2, 0, 64 * kKiB},
    EepromChip{"24cm01", 128 * kKiB, 256, 2, 0x1, 128 * kKiB},
    EepromChip{"24cm02", 256 * kKiB, 256, 2, 0x3, 256 * kKiB},
    // Its block-select bit is bit 2, and a sequential read stays within its 64 KiB half.
    EepromChip{"24c1025", 128 * kKiB, 128, 2, 0x4, 64 * kKiB},
};

// Only `a` is lowered, so `b` must already be lower case, as the table's names are.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

}  // namespace

std::uint32_t EepromChip::block_base(unsigned address7) const {
  // Without this return, countr_zero(0) would give a shift by the full width of the type, which is
  // undefined.
  if (select_mask == 0) return 0;
  const unsigned block = (address7 & select_mask) >> std::countr_zero(select_mask);
  // The block lands just above the word address: a 24c16 at 0x53 gives block 3 and base 0x300, a
  // 24c1025 at 0x54 gives block 1 and base 0x10000.
  return (static_cast<std::uint32_t>(block) << (8 * address_bytes)) & (size - 1);
}

std::span<const EepromChip> eeprom_chips() {
  return kChips;
}

const EepromChip* find_eeprom_chip(std::string_view name) {
  for (const EepromChip& chip : kChips) {
    if (same_name(name, chip.name)) return &chip;
  }
  return nullptr;
}

std::string chip_names() {
  std::string names;
  for (const EepromChip& chip : kChips) {
    if (!names.empty()) names += ", ";
    names += chip.name;
  }
  return names;
}

}  // namespace i2c::analysis
