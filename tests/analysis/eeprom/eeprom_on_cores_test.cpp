// The transfers decoded and assembled on several threads and handed over in capture order are
// those read_transfers hands over, piece by piece, so the memory rebuilt from them is the same:
// image, map, counts, conflicts, report, summary and notes. Tiny slices and blocks make small
// captures many pieces; a read that ends or fails in the middle stops the rebuild there.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "analysis/cores_fixture.h"
#include "analysis/eeprom/eeprom_chips.h"
#include "analysis/eeprom/eeprom_conflicts.h"
#include "analysis/eeprom/eeprom_hints.h"
#include "analysis/eeprom/eeprom_image.h"
#include "analysis/eeprom/eeprom_report.h"
#include "analysis/transfers/bus_transfers.h"
#include "analysis/transfers/transfers_on_cores.h"
#include "decode/bus_decoder.h"
#include "io/file_error.h"
#include "support/capture_builder.h"
#include "support/random_capture.h"
#include "support/temp_dir.h"

namespace i2c::analysis {
namespace {

using testing::CaptureBuilder;
using testing::TempDir;

// A 24C02's traffic: one word address byte, pages of 8.
class Bus {
 public:
  Bus() { b_.idle(); }
  Bus& write(std::uint8_t device, std::uint8_t at, const std::vector<std::uint8_t>& bytes,
             bool stop = true) {
    b_.start().byte(device).ack().byte(at).ack();
    for (const std::uint8_t v : bytes) b_.byte(v).ack();
    if (stop) b_.stop();
    b_.idle(3);
    return *this;
  }
  Bus& random_read(std::uint8_t device, std::uint8_t at, const std::vector<std::uint8_t>& bytes) {
    b_.random_read(device, at, bytes).idle(2);
    return *this;
  }
  Bus& current_read(std::uint8_t device, const std::vector<std::uint8_t>& bytes) {
    b_.start().read(device | 1, bytes).stop().idle();
    return *this;
  }
  std::string bytes() const { return b_.file_bytes(); }

 private:
  CaptureBuilder b_;
};

std::vector<std::uint8_t> counting(int n, int from) {
  std::vector<std::uint8_t> v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<std::uint8_t>(from + 3 * i));
  return v;
}

std::string writes_and_reads() {
  Bus b;
  b.current_read(0xa0, {1, 2});  // the counter unknown yet
  b.write(0xa0, 0x10, counting(5, 1)).random_read(0xa0, 0x10, counting(5, 1));
  // Past the page's end: wraps to its start, as a page of 8 does and one of 16 does not.
  b.write(0xa0, 0x1e, counting(6, 9)).random_read(0xa0, 0x18, counting(8, 40));
  b.random_read(0xa0, 0xfe, counting(4, 7));                     // a read wraps at the memory's end
  b.write(0xa2, 0x00, {9}).write(0xa0, 0x40, {1, 2, 3}, false);  // another device; no STOP
  b.current_read(0xa0, {5, 6});
  return b.bytes();
}

std::string conflicts() {
  Bus b;
  for (int i = 0; i < 40; ++i) {
    b.random_read(i % 4 == 3 ? 0xd0 : 0xa0, static_cast<std::uint8_t>(i * 5 % 12),
                  counting(1 + i % 6, i));
  }
  return b.bytes();
}

std::string long_transfers() {
  Bus b;
  b.random_read(0xa0, 0xf0, counting(60, 0));  // round the memory's end
  b.write(0xa0, 0x33, counting(50, 2));        // many times round a page
  b.current_read(0xa0, counting(3, 1));
  CaptureBuilder c;
  std::string bytes = b.bytes();
  c.start().byte(0xa1).ack();  // a read the capture ends in
  for (int i = 0; i < 30; ++i) c.byte(static_cast<std::uint8_t>(i)).ack();
  return bytes + c.file_bytes();
}

struct Case {
  const char* name;
  std::string bytes;
};

std::vector<Case> captures() {
  return {{"writes_and_reads", writes_and_reads()},
          {"conflicts", conflicts()},
          {"long_transfers", long_transfers()},
          {"random_traffic", testing::random_traffic_capture(7, 150)},
          {"odd_final_byte", writes_and_reads() + "x"}};
}

// Every capture as ours, and the first two as raw samples of 3 bytes too.
std::vector<std::pair<Case, unsigned>> cases() {
  std::vector<std::pair<Case, unsigned>> all;
  for (const Case& c : captures()) all.push_back({c, 2});
  for (std::size_t i = 0; i < 2; ++i) all.push_back({captures()[i], 3});
  return all;
}

std::vector<CorePlan> plans() {
  return {tiny_plan(7, 1, 4), tiny_plan(16, 2, 3), tiny_plan(64, 3, 2), tiny_plan(5, 1, 1)};
}

// What `i2c-capture eeprom` makes of the transfers handed to `take`.
class Rebuild {
 public:
  Rebuild(const EepromSetup& setup, const std::filesystem::path& report)
      : conflicts_(report, 100),  // spilled after a few conflicts
        image_(setup, [this](const EepromConflict& c) { conflicts_.add(c); }),
        hints_(setup) {}
  void take(const Transfer& t) {
    image_.take(t);
    hints_.take(t);
  }
  struct Result {
    std::vector<std::uint8_t> image;
    std::vector<std::uint8_t> map;
    std::string report;
    std::string summary;
  };
  Result result() {
    Result r{image_.image(), image_.map(), {}, {}};
    write_eeprom_report(image_, conflicts_, [&](std::string_view s) { r.report += s; });
    const auto said = [&](std::string_view s) { r.summary += s; };
    write_eeprom_summary(image_, conflicts_, true, said);
    hints_.write_notes(image_, conflicts_.count(), said);
    return r;
  }

 private:
  ConflictLog conflicts_;
  EepromImage image_;
  EepromHints hints_;
};

EepromSetup setup_24c02() {
  EepromSetup setup;
  setup.chip = *find_eeprom_chip("24c02");
  setup.page = setup.chip.page;
  return setup;
}

void expect_same(const Rebuild::Result& got, const Rebuild::Result& expected) {
  EXPECT_EQ(got.image, expected.image);
  EXPECT_EQ(got.map, expected.map);
  EXPECT_EQ(got.report, expected.report);
  EXPECT_EQ(got.summary, expected.summary);
}

// The transfers as text, piece by piece, every field.
std::string text_of(const Transfer& t) {
  const auto ack = [](const std::optional<bool>& a) { return !a ? "-" : *a ? "A" : "N"; };
  std::string s = std::to_string(t.start) + ".." + std::to_string(t.end) + " by " +
                  std::to_string(static_cast<int>(t.end_by)) + " from " +
                  std::to_string(t.first_data) + (t.continues ? " more" : "");
  if (t.address) {
    s += " @" + std::to_string(t.address->value) + ack(t.address->ack) +
         std::to_string(t.address->sample);
  }
  for (const BusByte& b : t.data) {
    s += " " + std::to_string(b.value) + ack(b.ack) + std::to_string(b.sample);
  }
  return s + "\n";
}

TEST(EepromOnCores, SameTransfersAndSameMemoryAsInOrder) {
  TempDir dir;
  for (const auto& [c, unitsize] : cases()) {
    const auto file = dir / (std::string(c.name) + std::to_string(unitsize) + ".bin");
    testing::write_file(file, unitsize == 2 ? c.bytes : as_raw(c.bytes, unitsize));
    const auto in = input_of(file, unitsize);
    const auto fixed = fixed_width_input(in, capture::format_of_input(in));
    ASSERT_TRUE(fixed);
    for (std::size_t p = 0; p < plans().size(); ++p) {
      SCOPED_TRACE(std::string(c.name) + " unitsize " + std::to_string(unitsize) + " plan " +
                   std::to_string(p));
      const CorePlan plan = plans()[p];
      std::string expected_text;
      Rebuild expected(setup_24c02(), dir / "expected.json");
      TransferReading reading;
      reading.piece_bytes = plan.held_data_bytes;
      const CheckedRead expected_read = read_transfers(
          in, capture::format_of_input(in),
          [&](const Transfer& t) {
            expected_text += text_of(t);
            expected.take(t);
          },
          reading);
      std::string text;
      Rebuild got(setup_24c02(), dir / "got.json");
      std::uint64_t progress = 0;
      const CheckedRead read = *read_transfers_on_cores(
          *fixed,
          [&](const Transfer& t) {
            text += text_of(t);
            got.take(t);
          },
          [&](std::uint64_t done, std::uint64_t) { progress = done; }, plan);
      EXPECT_EQ(text, expected_text);
      EXPECT_EQ(read.warnings, expected_read.warnings);
      EXPECT_EQ(read.read.samples, expected_read.read.samples);
      EXPECT_EQ(progress, fixed->samples() * fixed->unitsize);
      expect_same(got.result(), expected.result());
    }
  }
}

TEST(EepromOnCores, SameMemoryWhateverTheLongTransfersPieces) {
  // The tool hands long transfers over in pieces of another size than the workers do.
  TempDir dir;
  const auto file = dir / "long.bin";
  testing::write_file(file, long_transfers());
  const auto in = input_of(file);
  Rebuild expected(setup_24c02(), dir / "expected.json");
  TransferReading reading;
  reading.piece_bytes = 4096;
  read_transfers(
      in, capture::InputFormat::Capture, [&](const Transfer& t) { expected.take(t); }, reading);
  Rebuild got(setup_24c02(), dir / "got.json");
  *read_transfers_on_cores(
      *fixed_width_input(in, capture::InputFormat::Capture),
      [&](const Transfer& t) { got.take(t); }, {}, tiny_plan(9, 2, 3));
  expect_same(got.result(), expected.result());
}

TEST(EepromOnCores, ReadEndingOrFailingInTheMiddleStopsThere) {
  TempDir dir;
  const std::string bytes = writes_and_reads() + conflicts();
  const auto file = dir / "cap.bin";
  testing::write_file(file, bytes);
  const auto fixed = fixed_width_input(input_of(file), capture::InputFormat::Capture);
  ASSERT_TRUE(fixed);
  for (const std::uint64_t end :
       {std::uint64_t{1}, std::uint64_t{777}, fixed->samples() / 2, fixed->samples() - 5}) {
    for (const bool fails : {false, true}) {
      SCOPED_TRACE("end " + std::to_string(end) + (fails ? " fails" : " ends"));
      // Ending there: as the capture cut short there; failing there: the transfers that ended
      // before it, and the error.
      Rebuild expected(setup_24c02(), dir / "expected.json");
      CorePlan plan = tiny_plan(11, 2, 3);
      // Pieces of the same size: the first piece of a transfer the failure cuts short counts.
      TransferAssembler assembler([&](const Transfer& t) { expected.take(t); },
                                  plan.held_data_bytes);
      decode_capture(reinterpret_cast<const unsigned char*>(bytes.data()), end, assembler);
      if (!fails) assembler.finish(end);
      plan.open = [&](std::size_t most) {
        return std::make_unique<EndingSlices>(open_slices(*fixed, most), end, fails);
      };
      Rebuild got(setup_24c02(), dir / "got.json");
      const auto read = [&] {
        return *read_transfers_on_cores(
            *fixed, [&](const Transfer& t) { got.take(t); }, {}, plan);
      };
      if (fails) {
        EXPECT_THROW(read(), io::FileError);
      } else {
        EXPECT_EQ(read().read.samples, end);
      }
      expect_same(got.result(), expected.result());
    }
  }
}

}  // namespace
}  // namespace i2c::analysis
