// A serial EEPROM's memory rebuilt from the transfers on its bus: what the capture showed of each
// address, read there or stored by a write, following the device's address counter and page
// buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/eeprom/eeprom_chips.h"
#include "analysis/transfers/bus_transfers.h"

namespace i2c::analysis {

// What is known of an address, by where its value last came from; the numbers are those of the
// map file.
enum class Known : std::uint8_t { Unknown = 0, Read = 1, Written = 2 };

// A read that showed another value than the one known for the address.
struct EepromConflict {
  std::uint32_t address = 0;
  std::uint8_t was = 0;
  std::uint8_t now = 0;
  std::uint64_t sample = 0;  // of the data byte read

  bool operator==(const EepromConflict&) const = default;
};

struct EepromSetup {
  EepromChip chip;
  unsigned device = 0x50;                // 7-bit, block-select bits zero
  std::uint32_t page = 0;                // a power of two, at most the chip's size
  std::optional<std::uint32_t> counter;  // the address counter when the capture begins
  std::uint8_t fill = 0xff;              // for the bytes never seen
};

struct EepromCounts {
  std::uint64_t read = 0;                  // addresses last known from a read
  std::uint64_t written = 0;               // addresses last known from a write
  std::uint64_t unplaced_reads = 0;        // bytes read while the counter was unknown
  std::uint64_t ignored_transfers = 0;     // addressed to other devices
  std::uint64_t incomplete_transfers = 0;  // with no complete address byte
  std::uint64_t device_transfers = 0;      // addressed to the device

  std::uint64_t known() const { return read + written; }
};

class EepromImage {
 public:
  using ConflictHandler = std::function<void(const EepromConflict&)>;

  // `on_conflict` is told of every conflict as it is found.
  explicit EepromImage(const EepromSetup& setup, ConflictHandler on_conflict = {});

  // The capture's transfers in order; one handed over in pieces, its pieces in order.
  void take(const Transfer& piece);

  // One byte per address: the last value seen there, or the fill byte.
  const std::vector<std::uint8_t>& image() const { return image_; }
  // One byte per address: its `Known` state.
  const std::vector<std::uint8_t>& map() const { return map_; }
  EepromCounts counts() const;
  const EepromSetup& setup() const { return setup_; }

 private:
  enum class Mode {
    Idle,          // nothing more of this transfer counts
    WordAddress,   // write-addressed, taking the word address bytes
    WriteData,     // write-addressed, taking bytes into the page buffer
    WriteStopped,  // write-addressed, a byte was not acknowledged: the buffer waits for a STOP
    Read,
  };

  void begin(const Transfer& t);
  void write_byte(const BusByte& b);
  void read_byte(const BusByte& b);
  void end(TransferEnd by);
  void store_page();
  void clear_page();

  EepromSetup setup_;
  ConflictHandler on_conflict_;
  std::vector<std::uint8_t> image_;
  std::vector<std::uint8_t> map_;
  std::optional<std::uint32_t> counter_;
  EepromCounts counts_;

  // The transfer in progress.
  Mode mode_ = Mode::Idle;
  std::uint32_t block_base_ = 0;  // memory bits chosen by the device address's block-select bits
  std::uint32_t word_address_ = 0;
  unsigned word_bytes_ = 0;
  std::uint32_t position_ = 0;  // where the next byte written goes
  // The page buffer: values at offsets within the page, and the offsets written, in order.
  std::vector<std::uint8_t> page_values_;
  std::vector<bool> page_taken_;
  std::vector<std::uint32_t> page_order_;
};

}  // namespace i2c::analysis
