// The chips by name: part numbers as printed on the parts, their geometry and page size, and the
// page sizes of a family.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "analysis/eeprom/eeprom_chips.h"

namespace i2c::analysis {
namespace {

// One row of the lookup table: `typed` goes to find_eeprom_chip, and the chip it returns must
// match the other fields.
struct Named {
  const char* typed;
  const char* name;  // as the summary shows it
  std::uint32_t size;
  std::uint32_t page;
  unsigned address_bytes;
  // Device-address bits that extend the word address: 24LC16B has one address byte (256 bytes) and
  // mask 0x7, so 8 blocks make 2048.
  unsigned select_mask;
  // Equals `size` in every row but 24FC1025, where a sequential read wraps within a half, 65536 of
  // 131072 bytes.
  std::uint32_t read_wrap;
};

TEST(EepromChips, PartNumbersGiveTheirGeometryAndPage) {
  // Case is ignored and an ordering suffix after a dash is dropped, so "24LC64-I/P" gives 24LC64;
  // equal sizes may differ in page, as 24AA02 (8) and M24C02 (16) do.
  const Named cases[] = {
      {"24LC02B", "24LC02B", 256, 8, 1, 0, 256},
      {"24aa02", "24AA02", 256, 8, 1, 0, 256},
      {"24AA025UID", "24AA025UID", 256, 16, 1, 0, 256},
      {"at24c02", "AT24C02", 256, 8, 1, 0, 256},
      {"AT24C02D-SSHM-T", "AT24C02D", 256, 8, 1, 0, 256},
      {"M24C02-WMN6TP", "M24C02", 256, 16, 1, 0, 256},
      {"cat24c02", "CAT24C02", 256, 16, 1, 0, 256},
      {"BR24G02", "BR24G02", 256, 8, 1, 0, 256},
      {"AT24C04", "AT24C04", 512, 16, 1, 0x1, 512},
      {"24LC16B", "24LC16B", 2048, 16, 1, 0x7, 2048},
      {"24LC64-I/P", "24LC64", 8192, 32, 2, 0, 8192},
      {"AT24C256C", "AT24C256C", 32768, 64, 2, 0, 32768},
      {"CAT24C256", "CAT24C256", 32768, 64, 2, 0, 32768},
      {"24LC512", "24LC512", 65536, 128, 2, 0, 65536},
      {"24FC1025", "24FC1025", 131072, 128, 2, 0x4, 65536},
      {"AT24CM01", "AT24CM01", 131072, 256, 2, 0x1, 131072},
      {"M24M02", "M24M02", 262144, 256, 2, 0x3, 262144},
      {"24C02", "24c02", 256, 8, 1, 0, 256},
      {"24cm02", "24cm02", 262144, 256, 2, 0x3, 262144},
  };
  for (const Named& c : cases) {
    SCOPED_TRACE(c.typed);
    const EepromChip* chip = find_eeprom_chip(c.typed);
    // A null ends the whole test here, because the checks below dereference the pointer.
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->name, c.name);
    EXPECT_EQ(chip->size, c.size);
    EXPECT_EQ(chip->page, c.page);
    EXPECT_EQ(chip->address_bytes, c.address_bytes);
    EXPECT_EQ(chip->select_mask, c.select_mask);
    EXPECT_EQ(chip->read_wrap, c.read_wrap);
  }
  // A near miss must not fall back to a known chip: "AT24C02X" is refused although AT24C02 exists,
  // and "24LC02" although 24LC02B does.
  for (const char* unknown : {"", "24c03", "24LC02", "AT24C02X", "-24c02", "24c02b", "M24C"}) {
    EXPECT_EQ(find_eeprom_chip(unknown), nullptr) << unknown;
  }
}

TEST(EepromChips, EveryNameOnceAndEveryPageFitsItsChip) {
  // One set spans both tables, so a name repeated across them is caught too.
  std::set<std::string> names;
  for (const auto chips : {eeprom_chips(), eeprom_parts()}) {
    for (const EepromChip& chip : chips) {
      std::string folded(chip.name);
      // Lookup ignores case, so names differing only in case would clash.
      std::transform(folded.begin(), folded.end(), folded.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      EXPECT_TRUE(names.insert(folded).second) << chip.name << " twice";
      // Comparing addresses demands the table's own entry, not a copy or another chip that answers
      // to the name.
      EXPECT_EQ(find_eeprom_chip(chip.name), &chip) << chip.name;
      // A power of two shares no bit with its predecessor: 16 & 15 is 0, but 24 & 23 is 16. Zero
      // would pass that, hence its own check.
      EXPECT_TRUE(chip.page != 0 && (chip.page & (chip.page - 1)) == 0) << chip.name;
      EXPECT_LE(chip.page, chip.size) << chip.name;
    }
  }
  // With position 0, rfind matches only at the start of the text.
  EXPECT_EQ(chip_names().rfind("24c01, 24c02, 24c04, ", 0), 0u);
  EXPECT_NE(part_names().find(", M24M02, "), std::string::npos);
}

TEST(EepromChips, FamilyPagesAreThoseOfTheSameAddressing) {
  const struct {
    const char* chip;
    std::vector<std::uint32_t> pages;
  } cases[] = {
      {"24c02", {8, 16}},
      {"M24C02", {8, 16}},
      {"24c16", {16}},
      {"24LC256", {64}},
      {"24c1025", {128}},  // not the 24cm01's 256: its block-select bit sits
                           // elsewhere
      {"24cm01", {256}},
  };
  for (const auto& c : cases) {
    // Each name listed must be a known chip, since the result is dereferenced unchecked.
    EXPECT_EQ(family_pages(*find_eeprom_chip(c.chip)), c.pages) << c.chip;
  }
}

// An unknown name is told the part numbers a letter or two away, the fewest first.
TEST(EepromChips, NearestPartsOfAnUnknownName) {
  struct Case {
    const char* name;
    std::vector<std::string_view> nearest;
  };
  // X24C02 is one substitution from M24C02 but two edits from AT24C02, which therefore comes
  // second.
  const Case cases[] = {
      {"X24C02", {"M24C02", "AT24C02", "M24C01"}},
      {"24lc6", {"24LC64", "24LC16B", "24FC64"}},
      {"CAT24C256X", {"CAT24C256", "AT24C256", "AT24C256B"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearest_parts(c.name, 3), c.nearest) << c.name;
  }
  const std::string text = unknown_chip_text("X24C02");
  EXPECT_NE(text.find("M24C02, AT24C02, M24C01"), std::string::npos) << text;
  EXPECT_NE(text.find(chip_names() + ") with --page N"), std::string::npos) << text;
}

}  // namespace
}  // namespace i2c::analysis
