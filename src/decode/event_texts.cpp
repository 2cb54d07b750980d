/*
 * Builds the event texts at compile time in one table indexed by event id; str() returns views
 * into that static storage.
 */
#include "decode/event_texts.h"

#include <array>

namespace i2c {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::size_t kLongest = 14;  // "SlaveADR XX RD"

struct Entry {
  std::array<char, kLongest> chars{};
  std::uint8_t length = 0;
};

constexpr std::array<Entry, EventText::kCount> make_table() {
  std::array<Entry, EventText::kCount> t{};
  auto set = [&](unsigned id, std::string_view text) {
    // Appends at the current length, so calls for one id join up: byte 0xA1 gives "SlaveADR ",
    // "A1" and " RD", 14 characters in all.
    for (char c : text) t[id].chars[t[id].length++] = c;
  };
  for (unsigned b = 0; b < 256; ++b) {
    const char hex[2] = {kHex[b >> 4], kHex[b & 15]};
    set(b, {hex, 2});
    set(256 + b, "SlaveADR ");
    set(256 + b, {hex, 2});
    set(256 + b, (b & 1) ? " RD" : " WR");
  }
  set(EventText::start().id(), "\nSTART");
  set(EventText::stop().id(), "\nSTOP");
  set(EventText::ack().id(), "ACK");
  set(EventText::nack().id(), "NACK");
  return t;
}

constexpr std::array<Entry, EventText::kCount> kTable = make_table();

}  // namespace

std::string_view EventText::str() const {
  // The length must go along: a 14-character text fills the array and leaves no terminating zero.
  return {kTable[id_].chars.data(), kTable[id_].length};
}

}  // namespace i2c
