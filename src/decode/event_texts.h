// The texts the decoder offers, prepared once in one table so that no event is formatted while
// decoding. An event text is its place in that table.
#pragma once

#include <cstdint>
#include <string_view>

namespace i2c {

class EventText {
 public:
  static constexpr std::uint16_t kCount = 516;

  static constexpr EventText start() { return EventText(512); }  // "\nSTART"
  static constexpr EventText stop() { return EventText(513); }   // "\nSTOP"
  static constexpr EventText ack() { return EventText(514); }    // "ACK"
  static constexpr EventText nack() { return EventText(515); }   // "NACK"
  // "SlaveADR A0 WR": the whole first byte, then RD when its bit 0 is set, else WR.
  static constexpr EventText address(std::uint8_t first_byte) {
    return EventText(256 + first_byte);
  }
  // "5A": two upper-case hexadecimal digits.
  static constexpr EventText data(std::uint8_t byte) { return EventText(byte); }

  constexpr std::uint16_t id() const { return id_; }
  // The byte an address or data text shows.
  constexpr std::uint8_t byte() const { return static_cast<std::uint8_t>(id_ & 0xff); }
  // For an acknowledge bit: whether it was NACK (SDA high).
  constexpr bool is_nack() const { return id_ == nack().id_; }
  std::string_view str() const;

 private:
  explicit constexpr EventText(unsigned id) : id_(static_cast<std::uint16_t>(id)) {}
  std::uint16_t id_;
};

}  // namespace i2c
