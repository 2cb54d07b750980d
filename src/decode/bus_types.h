// The values that pass between the bus decoder and the outputs.
#pragma once

#include <cstdint>

namespace i2c {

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

// What an SDA change in the very sample in which SCL rises means. Sampled too slowly, a master's
// data change and its clock edge land in one sample; read as the control file reads them, that is
// a START or STOP.
enum class SameSample {
  Condition,  // a START or STOP: SCL is high in that sample (the control file's rule)
  Data,       // a data bit set up: a START or STOP needs SCL high in the sample before too
};

}  // namespace i2c
