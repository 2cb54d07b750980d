// The values that pass between the bus decoder and the outputs.
#pragma once

#include <cstdint>

namespace i2c {

// One capture word: bit 0 is SCL, bit 1 SDA (1 = high); bits 2 to 15 carry nothing we read.
using CaptureSample = std::uint16_t;

enum class EventKind : int {
  Start = 1,
  Stop = 2,
  Acknowledge = 3,
  Address = 4,
  Data = 5,
};

// Direction record of the current transfer; the numbers are fixed.
enum class TransferPhase : int {
  None = 0,
  AfterWriteAddress = 1,
  ReadAfterWrite = 2,
};

// Where the decoder stands in a transfer; the numbers are fixed.
enum class DecoderState : int {
  Idle = 0,
  StartSeen = 1,
  StopSeen = 2,
  AckBit = 3,
  AddressBits = 4,
  DataBits = 5,
};

// Line levels of one sample, seen against the previous sample's.
struct LineSample {
  bool sda_high;
  bool sda_changed;
  bool scl_high;
  bool scl_rose;
};

}  // namespace i2c
