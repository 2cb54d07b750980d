// Eight decimal digits read at once, as one 64-bit word: the time stamps of VCDs and the times of
// CSV rows are long runs of digits, one for each change.
#pragma once

#include <cstdint>
#include <cstring>

namespace i2c::capture {

// The value of the eight bytes at `text` when all are digits '0' to '9'; false otherwise.
inline bool eight_digits(const char* text, std::uint64_t& value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::uint64_t eight;
  std::memcpy(&eight, text, 8);
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0;
  constexpr std::uint64_t kZeros = 0x3030303030303030;
  // 0x30 to 0x3F all, and none of them past 0x39 (adding 6 keeps the high half of those).
  if ((eight & kHigh) != kZeros || ((eight + 0x0606060606060606) & kHigh) != kZeros) return false;
  // The first digit is the lowest byte: pairs, then fours, then all eight.
  eight = ((eight & 0x0F0F0F0F0F0F0F0F) * 2561) >> 8;
  eight = ((eight & 0x00FF00FF00FF00FF) * 6553601) >> 16;
  value = ((eight & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
#else
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
    if (digit > 9) return false;
    v = v * 10 + digit;
  }
  value = v;
#endif
  return true;
}

// The value of the `count` digits at `text` (1 to 16), known to be digits: the bytes after them
// up to the sixteenth are read, and may be anything.
inline std::uint64_t digits_value(const char* text, unsigned count) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Up to eight digits at `at`, moved up to the high bytes: the bytes below are then leading
  // zeros, and those after the digits are shifted out.
  const auto up_to_eight = [](const char* at, unsigned n) {
    std::uint64_t eight;
    std::memcpy(&eight, at, 8);
    eight = (eight << (8 * (8 - n))) & 0x0F0F0F0F0F0F0F0F;
    eight = (eight * 2561) >> 8;
    eight = ((eight & 0x00FF00FF00FF00FF) * 6553601) >> 16;
    return ((eight & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
  };
  if (count <= 8) return up_to_eight(text, count);
  return up_to_eight(text, count - 8) * 100000000 + up_to_eight(text + count - 8, 8);
#else
  std::uint64_t v = 0;
  for (unsigned i = 0; i < count; ++i) v = v * 10 + unsigned(text[i] - '0');
  return v;
#endif
}

}  // namespace i2c::capture
