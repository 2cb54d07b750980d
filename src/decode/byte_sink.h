// What takes each finished data byte with the direction of its transfer: ROM synthesis, and a run
// that ends its walk at a data byte. The decoder calls it only when it was given one.
#pragma once

#include <cstdint>

#include "decode/bus_types.h"

namespace i2c {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Called right after the byte's line was offered; returns true when the run must end.
  virtual bool take_data_byte(std::uint8_t byte, TransferPhase phase) = 0;
};

}  // namespace i2c
