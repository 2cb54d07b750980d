/*
 * Tells by name how a serial EEPROM is addressed, from two tables built at compile time: the
 * generic chips, and vendor parts that each copy a generic chip and change its name and page. The
 * name lookup and the family page sizes both go through the generic chips first and the parts
 * after them. For a name that matches nothing, a message can be made that ranks the parts by edit
 * distance. The tables are constant, so pointers and views into them stay valid for the whole run.
 */
#include "analysis/eeprom/eeprom_chips.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <utility>

#include "capture/text/text_values.h"

namespace i2c::analysis {
namespace {

constexpr std::uint32_t kKiB = 1024;

// Page sizes are the common ones; vendors differ, which the part numbers and --page cover.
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

// A part number, the generic chip it is addressed as, and its data sheet's page size.
struct Part {
  std::string_view name;
  std::string_view chip;
  std::uint32_t page;
};

// Each chip name must match a kChips name exactly, case included, or the build stops. Pages must
// be powers of two, because EepromImage masks offsets with page - 1. Row order is visible outside:
// part_names lists the parts in it, and nearest_parts uses it among equally close names.
constexpr Part kPartList[] = {
    // Microchip: 24AA (from 1.7 V), 24LC (from 2.5 V), 24FC (1 MHz). The 24xx014 and 24xx024/025
    // have a 16-byte page where the others of their size have 8; UID, E48 and E64 carry a serial
    // number in a write-protected upper half.
    {"24AA01", "24c01", 8},
    {"24LC01B", "24c01", 8},
    {"24AA014", "24c01", 16},
    {"24LC014", "24c01", 16},
    {"24AA02", "24c02", 8},
    {"24LC02B", "24c02", 8},
    {"24AA02UID", "24c02", 8},
    {"24AA02E48", "24c02", 8},
    {"24AA02E64", "24c02", 8},
    {"24AA024", "24c02", 16},
    {"24LC024", "24c02", 16},
    {"24AA025", "24c02", 16},
    {"24LC025", "24c02", 16},
    {"24AA025UID", "24c02", 16},
    {"24AA025E48", "24c02", 16},
    {"24AA025E64", "24c02", 16},
    {"24AA04", "24c04", 16},
    {"24LC04B", "24c04", 16},
    {"24AA08", "24c08", 16},
    {"24LC08B", "24c08", 16},
    {"24AA16", "24c16", 16},
    {"24LC16B", "24c16", 16},
    {"24AA32A", "24c32", 32},
    {"24LC32A", "24c32", 32},
    {"24AA64", "24c64", 32},
    {"24LC64", "24c64", 32},
    {"24FC64", "24c64", 32},
    {"24AA128", "24c128", 64},
    {"24LC128", "24c128", 64},
    {"24FC128", "24c128", 64},
    {"24AA256", "24c256", 64},
    {"24LC256", "24c256", 64},
    {"24FC256", "24c256", 64},
    {"24AA512", "24c512", 128},
    {"24LC512", "24c512", 128},
    {"24FC512", "24c512", 128},
    {"24AA1025", "24c1025", 128},
    {"24LC1025", "24c1025", 128},
    {"24FC1025", "24c1025", 128},
    // Atmel, now Microchip: the letter after the size is the die revision.
    {"AT24C01A", "24c01", 8},
    {"AT24C01B", "24c01", 8},
    {"AT24C01C", "24c01", 8},
    {"AT24C01D", "24c01", 8},
    {"AT24C02", "24c02", 8},
    {"AT24C02A", "24c02", 8},
    {"AT24C02B", "24c02", 8},
    {"AT24C02C", "24c02", 8},
    {"AT24C02D", "24c02", 8},
    {"AT24C04", "24c04", 16},
    {"AT24C04A", "24c04", 16},
    {"AT24C04B", "24c04", 16},
    {"AT24C04C", "24c04", 16},
    {"AT24C04D", "24c04", 16},
    {"AT24C08", "24c08", 16},
    {"AT24C08A", "24c08", 16},
    {"AT24C08C", "24c08", 16},
    {"AT24C08D", "24c08", 16},
    {"AT24C16", "24c16", 16},
    {"AT24C16A", "24c16", 16},
    {"AT24C16B", "24c16", 16},
    {"AT24C16C", "24c16", 16},
    {"AT24C16D", "24c16", 16},
    {"AT24C32", "24c32", 32},
    {"AT24C32A", "24c32", 32},
    {"AT24C32C", "24c32", 32},
    {"AT24C32D", "24c32", 32},
    {"AT24C32E", "24c32", 32},
    {"AT24C64", "24c64", 32},
    {"AT24C64A", "24c64", 32},
    {"AT24C64C", "24c64", 32},
    {"AT24C64D", "24c64", 32},
    {"AT24C128", "24c128", 64},
    {"AT24C128C", "24c128", 64},
    {"AT24C256", "24c256", 64},
    {"AT24C256B", "24c256", 64},
    {"AT24C256C", "24c256", 64},
    {"AT24C512", "24c512", 128},
    {"AT24C512B", "24c512", 128},
    {"AT24C512C", "24c512", 128},
    {"AT24C1024", "24cm01", 256},
    {"AT24C1024B", "24cm01", 256},
    {"AT24CM01", "24cm01", 256},
    {"AT24CM02", "24cm02", 256},
    // STMicroelectronics: a 16-byte page from the smallest on.
    {"M24C01", "24c01", 16},
    {"M24C02", "24c02", 16},
    {"M24C04", "24c04", 16},
    {"M24C08", "24c08", 16},
    {"M24C16", "24c16", 16},
    {"M24C32", "24c32", 32},
    {"M24C64", "24c64", 32},
    {"M24128", "24c128", 64},
    {"M24256", "24c256", 64},
    {"M24512", "24c512", 128},
    {"M24M01", "24cm01", 256},
    {"M24M02", "24cm02", 256},
    // onsemi (formerly Catalyst): a 16-byte page from the smallest on.
    {"CAT24C01", "24c01", 16},
    {"CAT24C02", "24c02", 16},
    {"CAT24C04", "24c04", 16},
    {"CAT24C08", "24c08", 16},
    {"CAT24C16", "24c16", 16},
    {"CAT24C32", "24c32", 32},
    {"CAT24C64", "24c64", 32},
    {"CAT24C128", "24c128", 64},
    {"CAT24C256", "24c256", 64},
    {"CAT24C512", "24c512", 128},
    {"CAT24M01", "24cm01", 256},
    // ROHM.
    {"BR24G01", "24c01", 8},
    {"BR24G02", "24c02", 8},
    {"BR24G04", "24c04", 16},
    {"BR24G08", "24c08", 16},
    {"BR24G16", "24c16", 16},
    {"BR24G32", "24c32", 32},
    {"BR24G64", "24c64", 32},
    {"BR24G128", "24c128", 64},
    {"BR24G256", "24c256", 64},
};

// Scans for an exact match and returns the table's own entry, which make_parts copies before
// changing.
constexpr const EepromChip& generic(std::string_view name) {
  for (const EepromChip& chip : kChips) {
    if (chip.name == name) return chip;
  }
  throw "a part names no generic chip";  // fails the build, as it runs at compile time
}

// Size, address bytes, select mask and read wrap stay those of the generic chip, so same_geometry
// holds between a part and its generic chip. 24AA024, for example, differs from 24c02 only in name
// and in its page, 16 where the generic chip has 8.
constexpr auto make_parts() {
  std::array<EepromChip, std::size(kPartList)> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& p = kPartList[i];
    EepromChip chip = generic(p.chip);
    chip.name = p.name;
    chip.page = p.page;
    parts[i] = chip;
  }
  return parts;
}

// A constexpr variable forces make_parts to run at compile time, which is what turns the throw in
// generic into a build error.
constexpr auto kParts = make_parts();

template <typename Chips>
std::string names_of(const Chips& chips) {
  std::string names;
  for (const EepromChip& chip : chips) {
    // The separator goes in front of each name after the first, so none is left trailing.
    if (!names.empty()) names += ", ";
    names += chip.name;
  }
  return names;
}

}  // namespace

// Moves the select bits down to bit 0, then up past the word address. A 24c16 (mask 0x7, one
// address byte) at 0x53 gives block 3 and base 0x300; a 24c1025 (mask 0x4, two address bytes) at
// 0x54 gives block 1 and base 0x10000.
std::uint32_t EepromChip::block_base(unsigned address7) const {
  // For a zero mask countr_zero returns the full width of the type, and a shift by that much is
  // undefined, so chips without select bits leave here.
  if (select_mask == 0) return 0;
  const unsigned block = (address7 & select_mask) >> std::countr_zero(select_mask);
  // Masking with size - 1 keeps the base inside the memory and relies on size being a power of
  // two.
  return (static_cast<std::uint32_t>(block) << (8 * address_bytes)) & (size - 1);
}

std::span<const EepromChip> eeprom_chips() {
  return kChips;
}

std::span<const EepromChip> eeprom_parts() {
  return kParts;
}

// The result points at an element of a constant table, so the caller does not own it and may keep
// it.
const EepromChip* find_eeprom_chip(std::string_view name) {
  // 24LC256-I/P is cut to 24LC256. Without either mark find_first_of returns npos, and substr then
  // keeps the whole name.
  name = name.substr(0, name.find_first_of("-/"));
  for (const auto chips : {eeprom_chips(), eeprom_parts()}) {
    for (const EepromChip& chip : chips) {
      if (capture::equals_ignoring_case(name, chip.name)) return &chip;
    }
  }
  return nullptr;
}

// For 24c02 this gives 8 and 16: the generic chip and 24LC02B have 8, 24AA024 and M24C02 have 16.
// The chip's own page is in the list whenever the chip comes from these tables.
std::vector<std::uint32_t> family_pages(const EepromChip& chip) {
  std::vector<std::uint32_t> pages;
  for (const auto chips : {eeprom_chips(), eeprom_parts()}) {
    for (const EepromChip& other : chips) {
      if (other.same_geometry(chip)) pages.push_back(other.page);
    }
  }
  std::sort(pages.begin(), pages.end());
  // unique drops only neighbouring repeats, so it depends on the sort before it.
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

std::string chip_names() {
  return names_of(kChips);
}

std::string part_names() {
  return names_of(kParts);
}

// Ranks the vendor parts but not the generic chips. A count larger than the table returns all of
// the parts, and the views refer to the table's names, not to the argument.
std::vector<std::string_view> nearest_parts(std::string_view name, std::size_t count) {
  // Edits (a letter put in, taken out or changed), ignoring case, to each part number.
  const auto upper = [](char c) {
    // toupper is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast to unsigned char first.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  };
  // Levenshtein distance kept in a single row: before pass i, row[j] is the number of edits from
  // the first i - 1 letters of a to the first j of b. 24lc65 against 24LC64 gives 1, for the last
  // digit.
  const auto edits = [&](std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
      // Keeps the previous pass's row[j - 1], which is already overwritten by the time row[j]
      // needs it.
      std::size_t diagonal = row[0];
      row[0] = i;
      for (std::size_t j = 1; j <= b.size(); ++j) {
        const std::size_t above = row[j];
        // The cheapest of taking a letter out of a, putting one in, and keeping or changing one.
        row[j] = std::min(
            {row[j] + 1, row[j - 1] + 1, diagonal + (upper(a[i - 1]) == upper(b[j - 1]) ? 0 : 1)});
        diagonal = above;
      }
    }
    return row[b.size()];
  };
  std::vector<std::pair<std::size_t, std::string_view>> ranked;
  for (const EepromChip& part : kParts) ranked.emplace_back(edits(name, part.name), part.name);
  // The fewest edits first; among equals, the table's order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < ranked.size() && i < count; ++i) names.push_back(ranked[i].second);
  return names;
}

std::string unknown_chip_text(std::string_view name) {
  std::string nearest;
  for (const std::string_view part : nearest_parts(name, 3)) {
    nearest += (nearest.empty() ? "" : ", ") + std::string(part);
  }
  return "unknown chip \"" + std::string(name) + "\"; the nearest part numbers are " + nearest +
         "; or give the generic chip of its size (" + chip_names() +
         ") with --page N, its page buffer in bytes from the data sheet";
}

}  // namespace i2c::analysis
