// The I2C bus decoder: turns the sample sequence into events, one change of the lines at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/bus_types.h"
#include "decode/change_scan.h"
#include "decode/event_sink.h"

namespace i2c {

class BusDecoder {
 public:
  explicit BusDecoder(EventSink& sink, ScanPath scan_path = best_scan_path());

  // Walks `count` little-endian sample words that follow the ones walked before, so a capture may
  // be fed in pieces. Returns false when the sink asked to end the run; the walk stops at that
  // sample and no further event is offered.
  bool decode(const unsigned char* words, std::size_t count);

  DecoderState state() const { return state_; }
  TransferPhase phase() const { return phase_; }

 private:
  // The rules for one sample whose levels differ from the previous sample's.
  bool on_change(unsigned level);
  // One bit per rising edge of SCL, most significant first.
  void take_bit(bool sda_high) {
    shift_ = (shift_ << 1) | (sda_high ? 1u : 0u);
    ++bit_count_;
  }
  void finish_address_byte();
  bool finish_data_byte();

  EventSink& sink_;
  ChangeScanFn find_change_;
  bool seen_first_sample_ = false;
  bool prev_sda_high_ = true;
  bool prev_scl_high_ = true;
  DecoderState state_ = DecoderState::Idle;
  unsigned bit_count_ = 0;
  unsigned shift_ = 0;
  TransferPhase phase_ = TransferPhase::None;
};

// Walks a whole capture held in memory; returns false when the run must end.
bool decode_capture(const unsigned char* words, std::size_t count, EventSink& sink);

}  // namespace i2c
