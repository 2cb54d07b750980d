#include "io/buffered_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace i2c::io {
namespace {

// Keeps each hand-over apart, so a test sees the blocks as the destination did.
struct Handovers {
  std::vector<std::string> blocks;
  BufferedWriter::Destination destination() {
    return [this](const char* bytes, std::size_t count) { blocks.emplace_back(bytes, count); };
  }
  std::string all() const {
    std::string s;
    for (const auto& b : blocks) s += b;
    return s;
  }
};

TEST(BufferedWriter, HandsOnWholeBlocksInOrderAndLongWritesUncut) {
  Handovers h;
  BufferedWriter w(8, h.destination());
  w.write("abcde");
  w.write("fgh");  // fills the block exactly: still held
  EXPECT_TRUE(h.blocks.empty());
  w.write("ij");          // no room: the full block goes first
  w.write("0123456789");  // longer than a block: what is held, then these as they are
  w.write("k");
  w.pass_on();
  w.pass_on();  // nothing held: no empty hand-over
  EXPECT_EQ(h.blocks, (std::vector<std::string>{"abcdefgh", "ij", "0123456789", "k"}));
}

TEST(BufferedWriter, ReserveAndRoomKeepWithinTheBlock) {
  Handovers h;
  BufferedWriter w(8, h.destination());
  std::memcpy(w.reserve(6), "xxxxxx", 6);
  w.commit(5);                           // only the bytes counted are kept
  std::memcpy(w.reserve(4), "abcd", 4);  // 3 left: the five go on first
  w.commit(4);
  std::size_t n = 100;
  char* at = w.room(n);
  EXPECT_EQ(n, 4u);
  std::memset(at, 'z', n);
  w.commit(n);
  n = 3;
  at = w.room(n);  // the block is full: passed on, then room from its start
  EXPECT_EQ(n, 3u);
  std::memcpy(at, "end", 3);
  w.commit(3);
  w.write_through("!!");
  EXPECT_EQ(h.blocks, (std::vector<std::string>{"xxxxx", "abcdzzzz", "end", "!!"}));
}

}  // namespace
}  // namespace i2c::io
