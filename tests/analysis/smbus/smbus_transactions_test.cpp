// Transfers read as SMBus transactions: every kind of the table with and without a PEC, good and
// bad, under each --pec mode, the NACKs, and the pieces of long transfers.
#include <gtest/gtest.h>

#include "analysis/smbus/smbus_harness.h"
#include "support/smbus_traffic.h"

namespace i2c::analysis::smbus {
namespace {

using testing::CaptureBuilder;
using testing::smbus_transaction;
using testing::SmbusPec;
using Bytes = std::optional<std::vector<std::uint8_t>>;

struct KindCase {
  const char* name;
  Bytes written;  // after the command's address byte; nullopt: no write transfer
  Bytes read;
  Kind kind;
  std::optional<unsigned> command;
  std::vector<unsigned> write;  // as listed: after the command, without count
  std::vector<unsigned> read_listed;
};

const Bytes kEmpty = std::vector<std::uint8_t>{};
const std::vector<std::uint8_t> kEight = {1, 2, 3, 4, 5, 6, 7, 8};

std::vector<KindCase> kind_cases() {
  return {
      {"QuickWrite", kEmpty, std::nullopt, Kind::QuickCommand, std::nullopt, {}, {}},
      {"QuickRead", std::nullopt, kEmpty, Kind::QuickCommand, std::nullopt, {}, {}},
      {"SendByte", Bytes{{0x03}}, std::nullopt, Kind::SendByte, 0x03, {}, {}},
      {"WriteByte", Bytes{{0x01, 0x80}}, std::nullopt, Kind::WriteByte, 0x01, {0x80}, {}},
      {"WriteWord", Bytes{{0x21, 0x00, 0x0C}}, std::nullopt, Kind::WriteWord, 0x21, {0, 12}, {}},
      {"BlockWrite",
       Bytes{{0x50, 3, 7, 8, 9}},
       std::nullopt,
       Kind::BlockWrite,
       0x50,
       {7, 8, 9},
       {}},
      {"Write32", Bytes{{0x10, 1, 2, 3, 4}}, std::nullopt, Kind::Write32, 0x10, {1, 2, 3, 4}, {}},
      {"Write64",
       Bytes{{0x10, 1, 2, 3, 4, 5, 6, 7, 8}},
       std::nullopt,
       Kind::Write64,
       0x10,
       {1, 2, 3, 4, 5, 6, 7, 8},
       {}},
      {"Write", Bytes{{0x10, 1, 2, 3, 4, 5}}, std::nullopt, Kind::Write, 0x10, {1, 2, 3, 4, 5}, {}},
      {"ReceiveByte", std::nullopt, Bytes{{0x42}}, Kind::ReceiveByte, std::nullopt, {}, {0x42}},
      {"Read", std::nullopt, Bytes{{1, 2, 3}}, Kind::Read, std::nullopt, {}, {1, 2, 3}},
      {"ReadByte", Bytes{{0x19}}, Bytes{{0xB0}}, Kind::ReadByte, 0x19, {}, {0xB0}},
      {"ReadWord", Bytes{{0x88}}, Bytes{{0xA0, 0xD2}}, Kind::ReadWord, 0x88, {}, {0xA0, 0xD2}},
      {"BlockRead",
       Bytes{{0x99}},
       Bytes{{3, 'A', 'B', 'C'}},
       Kind::BlockRead,
       0x99,
       {},
       {'A', 'B', 'C'}},
      {"Read32", Bytes{{0x30}}, Bytes{{1, 2, 3, 4}}, Kind::Read32, 0x30, {}, {1, 2, 3, 4}},
      {"Read64", Bytes{{0x30}}, Bytes{kEight}, Kind::Read64, 0x30, {}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"ProcessCall", Bytes{{0x40, 1, 2}}, Bytes{{3, 4}}, Kind::ProcessCall, 0x40, {1, 2}, {3, 4}},
      {"BlockProcessCall",
       Bytes{{0x41, 2, 9, 8}},
       Bytes{{1, 7}},
       Kind::BlockProcessCall,
       0x41,
       {9, 8},
       {7}},
      {"WriteRead", Bytes{{0x42, 1}}, Bytes{{5, 6, 7}}, Kind::WriteRead, 0x42, {1}, {5, 6, 7}},
  };
}

// The kind's part that a PEC ends has at least one byte.
bool can_carry_pec(const KindCase& c) {
  const Bytes& last = c.read ? c.read : c.written;
  return !last->empty();
}

TEST(SmbusTransactions, EveryKindWithoutWithGoodAndWithBadPec) {
  struct Mode {
    const char* name;
    PecMode mode;
    SmbusPec pec;
    Pec verdict;
  };
  const Mode modes[] = {
      {"none, auto", PecMode::Auto, {false, true}, Pec::None},
      {"none, off", PecMode::Off, {false, true}, Pec::None},
      {"good, auto", PecMode::Auto, {true, true}, Pec::Ok},
      {"good, on", PecMode::On, {true, true}, Pec::Ok},
      {"bad, on", PecMode::On, {true, false}, Pec::Bad},
  };
  for (const KindCase& c : kind_cases()) {
    for (const Mode& m : modes) {
      if (m.pec.add && !can_carry_pec(c)) continue;
      SCOPED_TRACE(std::string(c.name) + ", PEC " + m.name);
      CaptureBuilder bus;
      bus.idle();
      smbus_transaction(bus, 0x40, c.written, c.read, m.pec);
      SmbusSetup setup;
      setup.pec = m.mode;
      const std::vector<Seen> seen = transactions_of(bus, setup);
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(kind_name(seen[0].kind), kind_name(c.kind));
      EXPECT_EQ(seen[0].address7, 0x40u);
      EXPECT_EQ(seen[0].command, c.command);
      EXPECT_EQ(seen[0].write, c.write);
      EXPECT_EQ(seen[0].read, c.read_listed);
      EXPECT_EQ(pec_name(seen[0].pec), pec_name(m.verdict));
      EXPECT_EQ(seen[0].nack, Nack::None);
    }
  }
}

TEST(SmbusTransactions, PecByModeWhereNoProfileGivesTheLength) {
  // Read word 0x88 with a PEC byte after it: auto finds it only when it matches.
  const std::vector<std::uint8_t> word = {0xA0, 0xD2};
  struct Case {
    const char* name;
    PecMode mode;
    bool good;
    Kind kind;
    Pec pec;
    std::size_t read_bytes;
  };
  const Case cases[] = {
      {"a bad PEC under auto is data", PecMode::Auto, false, Kind::WriteRead, Pec::None, 3},
      {"a good PEC under off is data", PecMode::Off, true, Kind::WriteRead, Pec::None, 3},
      {"a bad PEC under on", PecMode::On, false, Kind::ReadWord, Pec::Bad, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureBuilder bus;
    bus.idle();
    smbus_transaction(bus, 0x40, Bytes{{0x88}}, word, {true, c.good});
    SmbusSetup setup;
    setup.pec = c.mode;
    const std::vector<Seen> seen = transactions_of(bus, setup);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(kind_name(seen[0].kind), kind_name(c.kind));
    EXPECT_EQ(seen[0].pec, c.pec);
    EXPECT_EQ(seen[0].read.size(), c.read_bytes);
  }
}

TEST(SmbusTransactions, PecOfTheDatasheetsExamples) {
  // MLX90614: Tobj1 (0x07) read from 0x5A as B4 07 B5 D2 3A 30; SLEEP as B4 FF E8.
  CaptureBuilder bus;
  bus.idle();
  smbus_transaction(bus, 0x5A, Bytes{{0x07}}, Bytes{{0xD2, 0x3A, 0x30}});
  smbus_transaction(bus, 0x5A, Bytes{{0xFF, 0xE8}}, std::nullopt);
  smbus_transaction(bus, 0x5A, Bytes{{0x07}}, Bytes{{0xD2, 0x3A, 0x31}});
  SmbusSetup setup;
  setup.pec = PecMode::On;
  const std::vector<Seen> seen = transactions_of(bus, setup);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].kind, Kind::ReadWord);
  EXPECT_EQ(seen[0].pec, Pec::Ok);
  EXPECT_EQ(seen[1].kind, Kind::SendByte);
  EXPECT_EQ(seen[1].pec, Pec::Ok);
  EXPECT_EQ(seen[2].pec, Pec::Bad);
}

TEST(SmbusTransactions, NacksAndPlaces) {
  CaptureBuilder bus;
  bus.idle();
  // Nobody at 0x41: the address byte is not acknowledged.
  bus.start().byte(0x82).nack().stop().idle(4);
  // The device refuses the data byte of a write byte.
  smbus_transaction(bus, 0x40, Bytes{{0x01, 0x80}}, std::nullopt, {}, 1);
  // A write ended by a repeated START with a read from another device: two transactions.
  bus.start().byte(0x80).ack().byte(0x19).ack();
  bus.start().byte(0x91).ack().byte(0x55).nack().stop().idle(4);
  // A START with nothing after it makes no transaction.
  bus.start().stop().idle(4);
  smbus_transaction(bus, 0x40, Bytes{{0x19}}, Bytes{{0xB0}});
  const std::vector<Seen> seen = transactions_of(bus, SmbusSetup{});
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].nack, Nack::Address);
  EXPECT_EQ(seen[0].kind, Kind::QuickCommand);
  EXPECT_EQ(seen[0].address7, 0x41u);
  EXPECT_EQ(seen[1].nack, Nack::Data);
  EXPECT_EQ(seen[1].kind, Kind::WriteByte);
  EXPECT_EQ(seen[2].kind, Kind::SendByte);
  EXPECT_EQ(seen[2].address7, 0x40u);
  EXPECT_EQ(seen[3].kind, Kind::ReceiveByte);
  EXPECT_EQ(seen[3].address7, 0x48u);
  EXPECT_EQ(seen[3].nack, Nack::None);  // the master's NACK that ends a read
  EXPECT_EQ(seen[4].kind, Kind::ReadByte);
  // From the first START to the end of the read transfer.
  EXPECT_LT(seen[4].start, seen[4].end);
  EXPECT_GT(seen[4].start, seen[3].end);
}

TEST(SmbusTransactions, LongTransfersInPiecesReadAsWhole) {
  // A block read of 200 bytes with its PEC, and a write of 70000 bytes after its command (more than
  // memory holds), in pieces of 7 bytes and whole.
  std::vector<std::uint8_t> block = {200};
  for (int i = 0; i < 200; ++i) block.push_back(static_cast<std::uint8_t>(i * 3));
  std::vector<std::uint8_t> long_write = {0x10};
  for (int i = 0; i < 70000; ++i) long_write.push_back(static_cast<std::uint8_t>(i));
  CaptureBuilder bus;
  bus.idle();
  smbus_transaction(bus, 0x40, Bytes{{0x99}}, block, {true, true});
  smbus_transaction(bus, 0x40, long_write, std::nullopt, {true, true});
  const std::vector<Seen> whole = transactions_of(bus, SmbusSetup{});
  const std::vector<Seen> pieces = transactions_of(bus, SmbusSetup{}, 7);
  ASSERT_EQ(whole.size(), 2u);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(whole[0].kind, Kind::BlockRead);
  EXPECT_EQ(whole[0].read.size(), 200u);
  EXPECT_EQ(whole[0].pec, Pec::Ok);
  EXPECT_EQ(whole[1].kind, Kind::Write);
  EXPECT_EQ(whole[1].write.size(), 70000u);
  EXPECT_EQ(whole[1].pec, Pec::Ok);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(pieces[i].kind, whole[i].kind);
    EXPECT_EQ(pieces[i].write, whole[i].write);
    EXPECT_EQ(pieces[i].read, whole[i].read);
    EXPECT_EQ(pieces[i].pec, whole[i].pec);
    EXPECT_EQ(pieces[i].end, whole[i].end);
  }
}

TEST(SmbusTransactions, OnlyTheAddressAsked) {
  CaptureBuilder bus;
  bus.idle();
  smbus_transaction(bus, 0x40, Bytes{{0x19}}, Bytes{{0xB0}});
  smbus_transaction(bus, 0x0B, Bytes{{0x09}}, Bytes{{0x10, 0x2F}});
  SmbusSetup setup;
  setup.only_address = 0x0B;
  const std::vector<Seen> seen = transactions_of(bus, setup);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].address7, 0x0Bu);
}

}  // namespace
}  // namespace i2c::analysis::smbus
