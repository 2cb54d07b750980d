// SMBus transactions on a synthesized bus, for tests and benchmarks: each from a START to its
// STOP, the device's bytes answered as a device answers, the PEC computed bit by bit.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "support/capture_builder.h"

namespace i2c::testing {

// CRC-8 (x^8 + x^2 + x + 1, from 0) of the bytes, bit by bit.
std::uint8_t smbus_crc8(const std::vector<std::uint8_t>& bytes);

struct SmbusPec {
  bool add = false;  // append a PEC to the last part
  bool good = true;  // false: the PEC's complement
};

// A transaction to `address7`: `written` after its write address byte (none: a read-only
// transaction), then, when `read` is set, a repeated START (a START when nothing was written),
// the read address byte and the bytes read, the last answered with NACK. `nack_at`: the written
// byte (counted from 0) the device answers with NACK.
void smbus_transaction(CaptureBuilder& bus, unsigned address7,
                       const std::optional<std::vector<std::uint8_t>>& written,
                       const std::optional<std::vector<std::uint8_t>>& read, SmbusPec pec = {},
                       std::optional<std::size_t> nack_at = std::nullopt);

}  // namespace i2c::testing
