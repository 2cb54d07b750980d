/*
 * Puts one transaction on the bus while `all` gathers its bytes in order, address bytes included,
 * as the PEC covers every one of them. The PEC is computed once the last part's bytes are in
 * `all`, then appended to that part, so it goes out and is answered like data.
 */
#include "support/smbus_traffic.h"

namespace i2c::testing {

std::uint8_t smbus_crc8(const std::vector<std::uint8_t>& bytes) {
  unsigned crc = 0;
  for (const std::uint8_t b : bytes) {
    crc ^= b;
    // The mask keeps eight bits after the XOR: 0x01 reaches 0x80 in seven shifts, and the eighth
    // gives 0x07.
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80) != 0 ? ((crc << 1) ^ 0x07) & 0xFF : crc << 1;
  }
  return static_cast<std::uint8_t>(crc);
}

void smbus_transaction(CaptureBuilder& bus, unsigned address7,
                       const std::optional<std::vector<std::uint8_t>>& written,
                       const std::optional<std::vector<std::uint8_t>>& read, SmbusPec pec,
                       std::optional<std::size_t> nack_at) {
  std::vector<std::uint8_t> all;  // every byte so far, address bytes included
  std::vector<std::uint8_t> w = written.value_or(std::vector<std::uint8_t>{});
  std::vector<std::uint8_t> r = read.value_or(std::vector<std::uint8_t>{});
  const auto with_pec = [&](std::vector<std::uint8_t>& last) {
    if (!pec.add) return;
    const std::uint8_t crc = smbus_crc8(all);
    last.push_back(pec.good ? crc : static_cast<std::uint8_t>(~crc));
  };
  if (written) {
    const auto address = static_cast<std::uint8_t>(address7 << 1);
    all.push_back(address);
    all.insert(all.end(), w.begin(), w.end());
    // With a read to follow, the PEC waits for it and covers both parts.
    if (!read) with_pec(w);
    bus.start().byte(address).ack();
    for (std::size_t i = 0; i < w.size(); ++i) {
      bus.byte(w[i]);
      // An unset `nack_at` equals no index. The PEC counts too: after two data bytes it is index
      // 2. Bytes after a NACK are still sent.
      if (nack_at == i) {
        bus.nack();
      } else {
        bus.ack();
      }
    }
  }
  if (read) {
    const auto address = static_cast<std::uint8_t>(address7 << 1 | 1);
    all.push_back(address);
    all.insert(all.end(), r.begin(), r.end());
    with_pec(r);
    bus.start().byte(address).ack();
    for (std::size_t i = 0; i < r.size(); ++i) {
      bus.byte(r[i]);
      if (i + 1 == r.size()) {
        bus.nack();
      } else {
        bus.ack();
      }
    }
  }
  bus.stop().idle(4);
}

}  // namespace i2c::testing
