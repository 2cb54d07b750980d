#include "decode/event_texts.h"

#include <array>

namespace i2c::event_texts {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::size_t kAddressLength = 14;  // "SlaveADR XX RD"

struct Tables {
  std::array<std::array<char, kAddressLength>, 256> address{};
  std::array<std::array<char, 2>, 256> data{};
};

constexpr Tables make_tables() {
  Tables t;
  constexpr std::string_view prefix = "SlaveADR ";
  for (unsigned b = 0; b < 256; ++b) {
    auto& a = t.address[b];
    std::size_t n = 0;
    for (char c : prefix) a[n++] = c;
    a[n++] = kHex[b >> 4];
    a[n++] = kHex[b & 15];
    a[n++] = ' ';
    const char* dir = (b & 1) ? "RD" : "WR";
    a[n++] = dir[0];
    a[n++] = dir[1];
    t.data[b] = {kHex[b >> 4], kHex[b & 15]};
  }
  return t;
}

constexpr Tables kTables = make_tables();

}  // namespace

std::string_view address(std::uint8_t first_byte) {
  return {kTables.address[first_byte].data(), kAddressLength};
}

std::string_view data(std::uint8_t byte) {
  return {kTables.data[byte].data(), 2};
}

}  // namespace i2c::event_texts
