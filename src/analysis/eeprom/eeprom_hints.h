// What the summary of an EEPROM rebuild suggests when the options given do not fit the capture:
// the device addresses the transfers went to, when none went to the device given; the address
// where a 24Cxx answers that got data bytes, when the device given got none (a probe NACKed at
// 0x50 before the memory at 0x51 is read); and the page
// size that the chip's family uses which makes the conflicts vanish, when a page size of
// another size would place the page writes differently.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "analysis/eeprom/eeprom_image.h"
#include "analysis/transfers/bus_transfers.h"

namespace i2c::analysis {

class EepromHints {
 public:
  // The rebuild with each other page size of the chip's family is run beside the one asked for,
  // in the same pass: bounded work, the chip's size twice over for each.
  explicit EepromHints(const EepromSetup& setup);

  // The capture's transfers in order, as EepromImage::take has them.
  void take(const Transfer& piece);

  // Transfers seen at a 7-bit address.
  std::uint64_t transfers_to(unsigned address7) const { return transfers_[address7 & 0x7f]; }
  // Data bytes of the transfers to a 7-bit address.
  std::uint64_t data_bytes_to(unsigned address7) const { return data_bytes_[address7 & 0x7f]; }
  struct Trial {
    std::uint32_t page = 0;
    std::uint64_t conflicts = 0;
  };
  const std::vector<Trial>& trials() const { return trials_; }

  // The notes for `image`, which found `conflicts` conflicts, one a line; nothing when the
  // options fit.
  void write_notes(const EepromImage& image, std::uint64_t conflicts,
                   const std::function<void(std::string_view)>& sink) const;

 private:
  void write_device_note(const EepromImage& image,
                         const std::function<void(std::string_view)>& sink) const;
  void write_page_note(std::uint64_t conflicts,
                       const std::function<void(std::string_view)>& sink) const;

  std::array<std::uint64_t, 128> transfers_{};
  std::array<std::uint64_t, 128> data_bytes_{};
  std::vector<Trial> trials_;
  std::vector<std::unique_ptr<EepromImage>> images_;  // one per trial
};

}  // namespace i2c::analysis
