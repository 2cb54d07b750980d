// The memory rebuilt from synthesized bus traffic, for a chip of each kind: the image, the map,
// the counts and the conflicts, and the report made of them, compared in full.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/eeprom/eeprom_chips.h"
#include "analysis/eeprom/eeprom_conflicts.h"
#include "analysis/eeprom/eeprom_image.h"
#include "analysis/eeprom/eeprom_report.h"
#include "analysis/transfers/bus_transfers.h"
#include "decode/bus_decoder.h"
#include "support/capture_builder.h"
#include "support/temp_dir.h"

namespace i2c::analysis {
namespace {

using testing::CaptureBuilder;

// A chip as its data sheet describes it, and two addresses that show its addressing.
struct Kind {
  const char* chip;
  std::uint32_t size;
  std::uint32_t page;
  unsigned address_bytes;
  unsigned block_shift;  // where the block-select bits sit in the device address
  std::uint32_t far;     // an address that needs the block-select bits or the high word byte
  std::uint32_t last;    // the last address of far's block, where a sequential read wraps
  std::uint32_t wrap_to;

  // The device address a master sends to reach `linear`.
  unsigned device_of(std::uint32_t linear) const {
    return 0x50u | ((linear >> (8 * address_bytes)) << block_shift);
  }
};

const Kind kKinds[] = {
    {"24c02", 256, 8, 1, 0, 0xa5, 0xff, 0x00},                  // one address byte
    {"24c16", 2048, 16, 1, 0, 0x5a5, 0x7ff, 0x000},             // block-select bits 2..0
    {"24c64", 8192, 32, 2, 0, 0x1a5a, 0x1fff, 0x0000},          // two address bytes
    {"24cm02", 262144, 256, 2, 0, 0x2a5a5, 0x3ffff, 0},         // two bytes and block-select bits
    {"24c1025", 131072, 128, 2, 2, 0x1a5a5, 0x1ffff, 0x10000},  // wraps within its half
};

// Bus traffic, keeping the sample of each data byte's eighth bit.
class Bus {
 public:
  Bus() { b_.idle(); }  // the first sample only gives the decoder the lines' levels

  Bus& start() {
    b_.start();
    return *this;
  }
  Bus& stop() {
    b_.stop();
    return *this;
  }
  Bus& bits(int n) {
    for (int i = 0; i < n; ++i) b_.bit(i % 2 == 0);
    return *this;
  }
  // The device's answer: ACK, NACK, or none (the capture or the transfer ends first).
  Bus& address(unsigned address7, bool read, std::optional<bool> ack = true) {
    b_.byte(static_cast<std::uint8_t>(address7 << 1 | (read ? 1 : 0)));
    if (ack) b_.bit(!*ack);
    return *this;
  }
  Bus& data(std::uint8_t value, std::optional<bool> ack = true) {
    b_.byte(value);
    last_sample_ = b_.size() - 2;  // the high sample of the eighth bit
    if (ack) b_.bit(!*ack);
    return *this;
  }
  // START, the write-addressed device and the word address of `linear`, all acknowledged;
  // `last_word_ack` answers the word address's last byte.
  Bus& set_address(const Kind& k, std::uint32_t linear, bool last_word_ack = true) {
    start().address(k.device_of(linear), false);
    for (unsigned i = k.address_bytes; i-- > 0;) {
      data(static_cast<std::uint8_t>(linear >> (8 * i)), i != 0 || last_word_ack);
    }
    return *this;
  }
  // The master answers the last byte with NACK.
  Bus& read_bytes(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) data(bytes[i], i + 1 != bytes.size());
    return *this;
  }
  Bus& random_read(const Kind& k, std::uint32_t linear, const std::vector<std::uint8_t>& bytes) {
    set_address(k, linear).start().address(k.device_of(linear), true).read_bytes(bytes);
    return stop();
  }
  Bus& current_read(unsigned address7, const std::vector<std::uint8_t>& bytes) {
    start().address(address7, true).read_bytes(bytes);
    return stop();
  }
  Bus& write(const Kind& k, std::uint32_t linear, const std::vector<std::uint8_t>& bytes,
             bool with_stop = true) {
    set_address(k, linear);
    for (const std::uint8_t v : bytes) data(v);
    return with_stop ? stop() : *this;
  }

  std::uint64_t last_sample() const { return last_sample_; }
  const CaptureBuilder& capture() const { return b_; }

 private:
  CaptureBuilder b_;
  std::uint64_t last_sample_ = 0;
};

struct Cell {
  std::uint32_t address;
  std::uint8_t value;
  Known known;
};

struct Expect {
  std::optional<std::uint32_t> counter;  // given as --counter
  std::vector<Cell> cells;               // every address known at the end
  std::uint64_t unplaced = 0;
  std::uint64_t ignored = 0;
  std::uint64_t incomplete = 0;
  std::vector<EepromConflict> conflicts;
};

Expect known(std::vector<Cell> cells) {
  Expect e;
  e.cells = std::move(cells);
  return e;
}

constexpr Known R = Known::Read;
constexpr Known W = Known::Written;

// Each scenario makes its traffic on `bus` for the chip `k` and says what the memory must be.
struct Scenario {
  const char* name;
  Expect (*make)(const Kind& k, Bus& bus);
};

const Scenario kScenarios[] = {
    {"RandomRead",
     [](const Kind& k, Bus& bus) {
       bus.random_read(k, k.far, {0x11, 0x22, 0x33});
       return known({{k.far, 0x11, R}, {k.far + 1, 0x22, R}, {k.far + 2, 0x33, R}});
     }},
    {"SequentialReadAcrossTheEnd",
     [](const Kind& k, Bus& bus) {
       bus.random_read(k, k.last - 1, {1, 2, 3, 4});
       return known({{k.last - 1, 1, R}, {k.last, 2, R}, {k.wrap_to, 3, R}, {k.wrap_to + 1, 4, R}});
     }},
    {"CurrentAddressReadWithKnownCounter",
     [](const Kind& k, Bus& bus) {
       // The read-addressed byte's block-select bits play no part: the counter decides.
       bus.current_read(0x50, {0x41, 0x42});
       Expect e = known({{k.far, 0x41, R}, {k.far + 1, 0x42, R}});
       e.counter = k.far;
       return e;
     }},
    {"CurrentAddressReadWithUnknownCounter",
     [](const Kind& k, Bus& bus) {
       bus.current_read(0x50, {1, 2});
       bus.random_read(k, k.far, {0x10});
       bus.current_read(0x50, {0x20});
       Expect e = known({{k.far, 0x10, R}, {k.far + 1, 0x20, R}});
       e.unplaced = 2;
       return e;
     }},
    {"ByteWrite",
     [](const Kind& k, Bus& bus) {
       bus.write(k, k.far, {0x5a});
       bus.current_read(0x50, {0x66});  // the counter stands after the byte written
       return known({{k.far, 0x5a, W}, {k.far + 1, 0x66, R}});
     }},
    {"PageWriteThatWraps",
     [](const Kind& k, Bus& bus) {
       // Two bytes more than a page, from two before its end: the last two overwrite the first.
       const std::uint32_t page_start = k.far & ~(k.page - 1);
       const auto value = [](std::uint32_t i) { return static_cast<std::uint8_t>(i * 7 + 1); };
       std::vector<std::uint8_t> bytes;
       for (std::uint32_t i = 0; i < k.page + 2; ++i) bytes.push_back(value(i));
       bus.write(k, page_start + k.page - 2, bytes);
       // The counter wrapped to the page's start with the position.
       bus.current_read(0x50, {value(2)});
       Expect e;
       // Offset o of the page last took byte o + 2.
       for (std::uint32_t offset = 0; offset < k.page; ++offset) {
         e.cells.push_back({page_start + offset, value(offset + 2), offset == 0 ? R : W});
       }
       return e;
     }},
    {"WriteEndedByRepeatedStartOrTheCapture",
     [](const Kind& k, Bus& bus) {
       bus.set_address(k, k.far).data(0x77).data(0x78);
       bus.start().address(k.device_of(k.far), true).data(0x99, false).stop();
       bus.write(k, k.far + 16, {0x44}, false);
       return known({{k.far, 0x99, R}});
     }},
    {"AddressNacksDuringTheWriteCycle",
     [](const Kind& k, Bus& bus) {
       bus.write(k, k.far, {0x5a});
       const unsigned device = k.device_of(k.far);
       bus.start().address(device, false, false).stop();
       bus.start().address(device, false, false);
       for (unsigned i = 0; i < k.address_bytes; ++i) bus.data(0x00);
       bus.data(0x13).stop();
       bus.start().address(device, true, false).data(0xee, false).stop();
       bus.start().address(device, false, std::nullopt).stop();  // ends before its ACK bit
       bus.random_read(k, k.far, {0x5a});
       return known({{k.far, 0x5a, R}});
     }},
    {"NackedWriteBytes",
     [](const Kind& k, Bus& bus) {
       // A data byte refused ends the writing; what came before is stored at the STOP.
       bus.set_address(k, k.far).data(0x61).data(0x62, false).data(0x63).stop();
       bus.current_read(0x50, {0x70});
       // A word address refused changes nothing, not even the counter.
       bus.set_address(k, k.far + 8, false).data(0x64).stop();
       bus.current_read(0x50, {0x71});
       return known({{k.far, 0x61, W}, {k.far + 1, 0x70, R}, {k.far + 2, 0x71, R}});
     }},
    {"ReadContinuedAfterTheMastersNack",
     [](const Kind& k, Bus& bus) {
       bus.set_address(k, k.far).start().address(k.device_of(k.far), true);
       bus.data(0x81).data(0x82, false).data(0x83).data(0x84, false).stop();
       // A byte whose acknowledge bit never came is stored.
       bus.start().address(0x50, true).data(0x85, std::nullopt).stop();
       return known({{k.far, 0x81, R}, {k.far + 1, 0x82, R}, {k.far + 2, 0x85, R}});
     }},
    {"Conflicts",
     [](const Kind& k, Bus& bus) {
       bus.random_read(k, k.far, {0x10, 0x20});
       bus.random_read(k, k.far, {0x10, 0x21});
       Expect e = known({{k.far, 0x10, R}, {k.far + 1, 0x21, R}, {k.far + 2, 0x31, R}});
       e.conflicts.push_back({k.far + 1, 0x20, 0x21, bus.last_sample()});
       bus.write(k, k.far + 2, {0x30});
       bus.random_read(k, k.far + 2, {0x31});
       e.conflicts.push_back({k.far + 2, 0x30, 0x31, bus.last_sample()});
       return e;
     }},
    {"TransfersToOtherDevices",
     [](const Kind& k, Bus& bus) {
       bus.start().address(0x68, false).data(0x00).data(0x12).stop();
       bus.start().address(0x68, true).data(0x34, false).stop();
       bus.start().address(0x20, false, false).stop();
       bus.start().bits(3).start().address(0x68, true).data(0x35, false).stop();
       bus.random_read(k, k.far, {0x42});
       Expect e = known({{k.far, 0x42, R}});
       e.ignored = 4;
       e.incomplete = 1;
       return e;
     }},
};

void PrintTo(const Kind& k, std::ostream* out) {
  *out << k.chip;
}
void PrintTo(const Scenario& s, std::ostream* out) {
  *out << s.name;
}

const EepromChip& chip_of(const Kind& k) {
  const EepromChip* chip = find_eeprom_chip(k.chip);
  EXPECT_NE(chip, nullptr) << k.chip;
  return *chip;
}

// The report's content; its exact layout is eeprom_command_test's to check.
nlohmann::json expected_report(const Kind& k, const Expect& e) {
  std::uint64_t read = 0;
  std::uint64_t written = 0;
  for (const Cell& c : e.cells) (c.known == R ? read : written) += 1;
  nlohmann::json conflicts = nlohmann::json::array();
  for (const EepromConflict& c : e.conflicts) {
    conflicts.push_back(
        {{"address", c.address}, {"was", c.was}, {"now", c.now}, {"sample", c.sample}});
  }
  return {{"chip", k.chip},
          {"device", 80},
          {"size", k.size},
          {"known", read + written},
          {"read", read},
          {"written", written},
          {"unplaced_reads", e.unplaced},
          {"ignored_transfers", e.ignored},
          {"incomplete_transfers", e.incomplete},
          {"conflicts", conflicts}};
}

class EepromRules : public ::testing::TestWithParam<std::tuple<Kind, Scenario>> {};

TEST_P(EepromRules, ImageMapAndReport) {
  const auto& [kind, scenario] = GetParam();
  Bus bus;
  const Expect e = scenario.make(kind, bus);
  const std::string bytes = bus.capture().file_bytes();

  EepromSetup setup;
  setup.chip = chip_of(kind);
  setup.page = kind.page;
  EXPECT_EQ(setup.chip.page, kind.page);
  setup.counter = e.counter;
  setup.fill = 0xff;
  std::vector<std::uint8_t> image(kind.size, 0xff);
  std::vector<std::uint8_t> map(kind.size, 0);
  for (const Cell& c : e.cells) {
    image[c.address] = c.value;
    map[c.address] = static_cast<std::uint8_t>(c.known);
  }

  // Whole transfers, and long ones in pieces of every size.
  for (const std::size_t piece_bytes :
       {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece_bytes));
    testing::TempDir dir;
    {
      ConflictLog log(dir / "report.json", 1);  // spills at once
      EepromImage model(setup, [&](const EepromConflict& c) { log.add(c); });
      TransferAssembler assembler([&](const Transfer& t) { model.take(t); }, piece_bytes);
      BusDecoder decoder(assembler);
      decoder.decode(reinterpret_cast<const unsigned char*>(bytes.data()), bus.capture().size());
      assembler.finish(bus.capture().size());

      EXPECT_EQ(model.image(), image);
      EXPECT_EQ(model.map(), map);
      std::string report;
      write_eeprom_report(model, log, [&](std::string_view text) { report += text; });
      EXPECT_EQ(nlohmann::json::parse(report), expected_report(kind, e));
      EXPECT_EQ(log.spilled(), !e.conflicts.empty());
      EXPECT_EQ(log.count(), e.conflicts.size());
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the scratch file is left";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, EepromRules,
                         ::testing::Combine(::testing::ValuesIn(kKinds),
                                            ::testing::ValuesIn(kScenarios)),
                         [](const ::testing::TestParamInfo<std::tuple<Kind, Scenario>>& param) {
                           return std::string(std::get<0>(param.param).chip) + "_" +
                                  std::get<1>(param.param).name;
                         });

TEST(EepromRules, PageOtherThanTheTables) {
  // A 24c02 with a 16-byte page: a write of 16 bytes from 0x10 is one page, no wrap.
  const Kind k = kKinds[0];
  Bus bus;
  std::vector<std::uint8_t> bytes(16);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xc0 + i);
  bus.write(k, 0x10, bytes).random_read(k, 0x10, bytes);
  for (const std::uint32_t page : {8u, 16u}) {
    EepromSetup setup;
    setup.chip = chip_of(k);
    setup.page = page;
    std::vector<EepromConflict> conflicts;
    EepromImage model(setup, [&](const EepromConflict& c) { conflicts.push_back(c); });
    TransferAssembler assembler([&](const Transfer& t) { model.take(t); });
    const std::string file = bus.capture().file_bytes();
    decode_capture(reinterpret_cast<const unsigned char*>(file.data()), bus.capture().size(),
                   assembler);
    assembler.finish(bus.capture().size());
    // With the wrong page, the second half overwrote the first, and reading it back conflicts.
    EXPECT_EQ(conflicts.size(), page == 8 ? 8u : 0u) << page;
    EXPECT_EQ(model.counts().read, 16u);
  }
}

}  // namespace
}  // namespace i2c::analysis
