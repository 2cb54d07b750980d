/*
 * Replays transfers through a small state machine: the address byte picks the mode, each data byte
 * is then read or written in that mode, and the end of the transfer decides what is kept. Written
 * bytes wait in the page buffer and reach the image only on a STOP. The address counter outlives a
 * transfer, so a write that sends just a word address sets where the next read starts.
 */
#include "analysis/eeprom/eeprom_image.h"

namespace i2c::analysis {

EepromImage::EepromImage(const EepromSetup& setup, ConflictHandler on_conflict)
    : setup_(setup),
      on_conflict_(std::move(on_conflict)),
      image_(setup.chip.size, setup.fill),
      map_(setup.chip.size, static_cast<std::uint8_t>(Known::Unknown)),
      counter_(setup.counter),
      page_values_(setup.page),
      page_taken_(setup.page) {}

void EepromImage::take(const Transfer& piece) {
  if (piece.first_data == 0) begin(piece);
  for (const BusByte& b : piece.data) {
    if (mode_ == Mode::Read) {
      read_byte(b);
    } else if (mode_ == Mode::WordAddress || mode_ == Mode::WriteData) {
      write_byte(b);
    } else {
      break;
    }
  }
  if (!piece.continues) end(piece.end_by);
}

void EepromImage::begin(const Transfer& t) {
  mode_ = Mode::Idle;
  if (!t.address) {
    ++counts_.incomplete_transfers;
    return;
  }
  const unsigned address7 = t.address7();
  if ((address7 & ~setup_.chip.select_mask) != setup_.device) {
    ++counts_.ignored_transfers;
    return;
  }
  ++counts_.device_transfers;
  // Not acknowledged: the device is busy with a write cycle, or absent.
  if (t.address->ack != true) return;
  if (t.is_read()) {
    mode_ = Mode::Read;
    return;
  }
  mode_ = Mode::WordAddress;
  block_base_ = setup_.chip.block_base(address7);
  word_address_ = 0;
  word_bytes_ = 0;
}

void EepromImage::write_byte(const BusByte& b) {
  if (b.ack != true) {
    // An address byte refused changes nothing; a data byte refused ends the writing.
    mode_ = mode_ == Mode::WordAddress ? Mode::Idle : Mode::WriteStopped;
    return;
  }
  const std::uint32_t size = setup_.chip.size;
  const std::uint32_t page = setup_.page;
  if (mode_ == Mode::WordAddress) {
    word_address_ = (word_address_ << 8) | b.value;
    if (++word_bytes_ < setup_.chip.address_bytes) return;
    // Address bits beyond the memory are dropped: on a 24c32, word address 0xF123 becomes 0x123.
    position_ = (block_base_ | word_address_) & (size - 1);
    counter_ = position_;
    mode_ = Mode::WriteData;
    return;
  }
  const std::uint32_t offset = position_ & (page - 1);
  page_values_[offset] = b.value;
  // Writing more than a page overwrites earlier offsets, so each offset is listed once.
  if (!page_taken_[offset]) {
    page_taken_[offset] = true;
    page_order_.push_back(offset);
  }
  // Wraps within the page: with page 8, 0x17 is followed by 0x10.
  position_ = (position_ & ~(page - 1)) | ((position_ + 1) & (page - 1));
}

void EepromImage::read_byte(const BusByte& b) {
  if (counter_) {
    const std::uint32_t address = *counter_;
    const std::uint8_t known = map_[address];
    // The fill byte of an unseen address never conflicts. The image then takes the new value, so
    // reading that value again is no second conflict.
    if (known != static_cast<std::uint8_t>(Known::Unknown) && image_[address] != b.value) {
      const EepromConflict conflict{address, image_[address], b.value, b.sample};
      if (on_conflict_) on_conflict_(conflict);
    }
    image_[address] = b.value;
    map_[address] = static_cast<std::uint8_t>(Known::Read);
    counter_ = setup_.chip.next_read(address);
  } else {
    ++counts_.unplaced_reads;
  }
  // The master's NACK ends the read: the device lets go of the bus.
  if (b.ack == false) mode_ = Mode::Idle;
}

void EepromImage::end(TransferEnd by) {
  // Bytes acknowledged before a refused one are still stored. Any other ending drops the buffer
  // and leaves the counter at the word address.
  if ((mode_ == Mode::WriteData || mode_ == Mode::WriteStopped) && by == TransferEnd::Stop) {
    store_page();
    counter_ = position_;
  }
  clear_page();
  mode_ = Mode::Idle;
}

void EepromImage::store_page() {
  // position_ never leaves its page during a write, so its upper bits still name the page being
  // written.
  const std::uint32_t page_start = position_ & ~(setup_.page - 1);
  for (const std::uint32_t offset : page_order_) {
    const std::uint32_t address = page_start | offset;
    image_[address] = page_values_[offset];
    map_[address] = static_cast<std::uint8_t>(Known::Written);
  }
}

void EepromImage::clear_page() {
  for (const std::uint32_t offset : page_order_) page_taken_[offset] = false;
  page_order_.clear();
}

EepromCounts EepromImage::counts() const {
  EepromCounts counts = counts_;
  counts.read = 0;
  counts.written = 0;
  // Counted from the map on request, since a later read or write can change an address's state.
  for (const std::uint8_t state : map_) {
    counts.read += state == static_cast<std::uint8_t>(Known::Read);
    counts.written += state == static_cast<std::uint8_t>(Known::Written);
  }
  return counts;
}

}  // namespace i2c::analysis
