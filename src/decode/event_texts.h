// The texts the decoder offers, prepared once so that no event is formatted while decoding.
#pragma once

#include <cstdint>
#include <string_view>

namespace i2c::event_texts {

inline constexpr std::string_view kStart = "\nSTART";
inline constexpr std::string_view kStop = "\nSTOP";
inline constexpr std::string_view kAck = "ACK";
inline constexpr std::string_view kNack = "NACK";

// "SlaveADR A0 WR": the whole first byte, then RD when its bit 0 is set, else WR.
std::string_view address(std::uint8_t first_byte);
// "5A": two upper-case hexadecimal digits.
std::string_view data(std::uint8_t byte);

}  // namespace i2c::event_texts
