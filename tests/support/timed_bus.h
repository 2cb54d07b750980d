// Bus traffic with every timing chosen in samples, for the timing check's tests: a transfer with a
// repeated START, a STOP, the bus free time, then a second transfer; every byte 0x55 with ACK, so
// that SDA changes in every low period but the first of a byte, the acknowledge bit's included.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace i2c::testing {

struct BusTimes {
  int buf = 40;     // STOP to START
  int hd_sta = 40;  // START to SCL falling
  int low = 40;
  int high = 40;
  int su_sta = 40;  // SCL rising to a repeated START
  int su_sto = 40;  // SCL rising to STOP
  int valid = 0;    // SCL falling to the SDA edge of a low period (the data hold and valid time)
  std::optional<int> su_dat;  // when set, the SDA edge this long before SCL rises instead
  // When set, the SDA edge that sets up a repeated START or a STOP this long after SCL falls, and
  // the last byte NACKed, so that SDA falls before the last STOP too.
  std::optional<int> condition_edge;
};

// The capture's words (bit 0 SCL, bit 1 SDA).
std::vector<std::uint16_t> timed_bus_words(const BusTimes& times);

}  // namespace i2c::testing
