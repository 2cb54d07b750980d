// Transfers listed on several threads give the very bytes of the listing in order: captures with
// cut points everywhere or nowhere, every format, the address filter, raw samples, a read that
// ends or fails in the middle. Tiny slices and blocks make small captures many pieces.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/cores_fixture.h"
#include "analysis/transfers/bus_transfers.h"
#include "analysis/transfers/transfer_lister.h"
#include "analysis/transfers/transfers_on_cores.h"
#include "capture/setting_error.h"
#include "decode/bus_decoder.h"
#include "io/file_error.h"
#include "io/input_file.h"
#include "support/capture_builder.h"
#include "support/random_capture.h"
#include "support/temp_dir.h"

namespace i2c::analysis {
namespace {

using testing::CaptureBuilder;
using testing::TempDir;

// What a listing is compared by. The warnings and the number of samples are kept beside the text
// because they come back in the CheckedRead and not through the output.
struct Listed {
  std::string text;
  std::vector<std::string> warnings;
  std::uint64_t samples = 0;
};

// As `i2c-capture transfers` lists it in order.
Listed in_order(const capture::CaptureInput& in, TransferFormatKind kind,
                std::optional<unsigned> only, SameSample rule = SameSample::Condition) {
  // The reference that the listings on several threads are held against. The format's begin and
  // end enclose the reading, and out.send() comes last so that text still waiting in the block
  // reaches l.text before the comparison.
  Listed l;
  io::BlockOutput out([&](const char* b, std::size_t n) { l.text.append(b, n); });
  const auto format = make_transfer_format(kind, in.options.samplerate);
  TransferLister lister(*format, out, only);
  format->begin(out);
  TransferReading reading;
  reading.piece_bytes = std::size_t{1} << 18;
  reading.same_sample = rule;
  const CheckedRead checked = read_transfers(
      in, capture::format_of_input(in), [&](const Transfer& t) { lister.take(t); }, reading);
  format->end(out);
  out.send();
  l.warnings = checked.warnings;
  l.samples = checked.read.samples;
  return l;
}

// Neither begin nor end of the format is called here, unlike in in_order. The two texts are
// compared whole, so list_on_cores has to write whatever begin and end give, once each and in the
// right place.
Listed on_cores(const capture::CaptureInput& in, TransferFormatKind kind,
                std::optional<unsigned> only, const CorePlan& plan,
                SameSample rule = SameSample::Condition) {
  Listed l;
  io::BlockOutput out([&](const char* b, std::size_t n) { l.text.append(b, n); });
  const auto fixed = fixed_width_input(in, capture::format_of_input(in));
  EXPECT_TRUE(fixed);
  const auto format = make_transfer_format(kind, in.options.samplerate);
  CoreListing listing{kind, only, {}};
  listing.same_sample = rule;
  const CheckedRead checked = *list_on_cores(*fixed, *format, listing, out, plan);
  out.send();
  l.warnings = checked.warnings;
  l.samples = checked.read.samples;
  return l;
}

std::string every_candidate_cut() {
  // STOP, then both lines high: a cut point every third sample, between transfers of one byte.
  CaptureBuilder c;
  c.idle();
  // Each turn lowers SDA while SCL is high, which is a START, and raises it again, which is a
  // STOP. Every fifth turn, from 0 to 35, adds a transfer of an address alone, 0xa0 and 0xa1 by
  // turns, so eight of them lie among the empty ones.
  for (int i = 0; i < 40; ++i) {
    c.levels(true, false).levels(true, true, 2);
    if (i % 5 == 0) c.start().byte(static_cast<std::uint8_t>(0xa0 + i % 2)).ack().stop();
  }
  return c.file_bytes();
}

// One read of 60 bytes, all acknowledged but the last, with no STOP after it. From its START on
// the bus is never idle, so no slice boundary inside it falls between transfers, and it is still
// open when the capture ends.
std::string never_ends() {
  CaptureBuilder c;
  c.idle().start().byte(0xa1).ack();
  for (int i = 0; i < 60; ++i) c.byte(static_cast<std::uint8_t>(i)).bit(i == 59);
  return c.file_bytes();
}

std::string dense() {
  CaptureBuilder c;
  c.idle();
  // Gaps of one to three idle samples leave little room between transfers. Every third read is at
  // 0xa0, which is 0x50 as a 7-bit address, and the others are at 0xd0, which is 0x68, so the
  // address filter has transfers to keep and to drop all along the capture.
  for (int i = 0; i < 30; ++i) {
    c.random_read(static_cast<std::uint8_t>(i % 3 == 0 ? 0xa0 : 0xd0), static_cast<std::uint8_t>(i),
                  {static_cast<std::uint8_t>(i), 0x5a});
    c.idle(1 + i % 3);
  }
  // Ends with the two odd shapes: a START cut short by another after two bits, which has no
  // address to filter by, and an address that is refused.
  c.start().bit(true).bit(false).start().byte(0xa0).nack().stop().idle();
  return c.file_bytes();
}

std::string sparse() {
  CaptureBuilder c;
  // Idle stretches of 500 to 900 samples around two short reads, so that many slices hold no
  // transfer at all. The filter for 0x50 keeps the read at 0xa0 and drops the one at 0xa2, which
  // is 0x51.
  c.idle(500).random_read(0xa0, 0x10, {1, 2, 3}).idle(900).random_read(0xa2, 0, {4}).idle(700);
  return c.file_bytes();
}

// Two samples a bit, SDA set in the sample in which SCL rises: read as the control file reads it,
// STOPs and STARTs inside the bytes.
std::string undersampled() {
  CaptureBuilder c;
  c.idle();
  // A 1 after a 0 held high for two samples looks like a STOP and an idle sample, unless SCL
  // must be high before it.
  const auto byte = [&](unsigned value) {
    // A 1 takes three samples and a 0 takes two, so the length of a byte depends on its value:
    // 0xa1 has three ones and five zeros, 3 × 3 + 5 × 2 = 19 samples, and the acknowledge bit adds
    // two.
    for (int b = 7; b >= 0; --b) {
      const bool bit = ((value >> b) & 1u) != 0;
      c.levels(true, bit, bit ? 2 : 1).levels(false, bit);
    }
    c.levels(true, false).levels(false, false);  // acknowledged
  };
  for (unsigned i = 0; i < 24; ++i) {
    c.levels(true, false).levels(false, false);
    byte(i % 3 == 0 ? 0xa1 : 0xa0);
    byte(0x5a ^ i);
    // SDA rises while SCL stays high, which is the STOP. The idle time after it is two or three
    // samples by turns, so successive transfers do not keep the same place relative to the slices.
    c.levels(true, false).levels(true, true, 2 + i % 2);
  }
  return c.file_bytes();
}

struct Case {
  const char* name;
  std::string bytes;
};

// The last capture adds one byte to the dense one, half of a two-byte sample, so that the end of
// the file is not the end of a sample and the warnings have to agree as well.
std::vector<Case> captures() {
  return {{"dense", dense()},
          {"sparse", sparse()},
          {"never_ends", never_ends()},
          {"every_candidate_cut", every_candidate_cut()},
          {"random_traffic", testing::random_traffic_capture(7, 120)},
          {"undersampled", undersampled()},
          {"odd_final_byte", dense() + "x"}};
}

TEST(TransfersOnCores, SameBytesAsInOrderForEveryCaptureFormatAndPlan) {
  TempDir dir;
  const std::vector<CorePlan> plans = {tiny_plan(7, 1, 4), tiny_plan(16, 2, 3), tiny_plan(64, 3, 2),
                                       tiny_plan(5, 1, 1)};
  const std::vector<TransferFormatKind> kinds = {TransferFormatKind::Text, TransferFormatKind::Csv,
                                                 TransferFormatKind::Jsonl,
                                                 TransferFormatKind::Summary};
  for (const Case& c : captures()) {
    // The same levels as two-byte samples, written as they are, and as raw samples of three bytes,
    // whose size is no power of two.
    for (const unsigned unitsize : {2u, 3u}) {
      const auto file = dir / (std::string(c.name) + std::to_string(unitsize) + ".bin");
      testing::write_file(file, unitsize == 2 ? c.bytes : as_raw(c.bytes, unitsize));
      const auto in = input_of(file, unitsize);
      for (const auto kind : kinds) {
        // No address lists every transfer; 0x50 is the 7-bit form of both 0xa0 and 0xa1, so it
        // keeps writes and reads of that device.
        for (const std::optional<unsigned> only : {std::optional<unsigned>{}, {0x50u}}) {
          for (const SameSample rule : {SameSample::Condition, SameSample::Data}) {
            // Listed once for all the plans, since a plan only says how the work is divided and
            // may not change the result. That makes 7 × 2 × 4 × 2 × 2 = 224 references and four
            // times as many comparisons.
            const Listed expected = in_order(in, kind, only, rule);
            for (std::size_t p = 0; p < plans.size(); ++p) {
              SCOPED_TRACE(std::string(c.name) + " unitsize " + std::to_string(unitsize) +
                           " format " + std::to_string(static_cast<int>(kind)) + " plan " +
                           std::to_string(p) + (only ? " 0x50" : "") + " same sample " +
                           std::to_string(static_cast<int>(rule)));
              const Listed got = on_cores(in, kind, only, plans[p], rule);
              EXPECT_EQ(got.text, expected.text);
              EXPECT_EQ(got.warnings, expected.warnings);
              EXPECT_EQ(got.samples, expected.samples);
            }
          }
        }
      }
    }
  }
}

TEST(TransfersOnCores, ReadEndingOrFailingInTheMiddle) {
  TempDir dir;
  const std::string bytes = dense();
  const auto file = dir / "cap.bin";
  testing::write_file(file, bytes);
  const auto in = input_of(file, 2);
  const auto fixed = fixed_width_input(in, capture::InputFormat::Capture);
  ASSERT_TRUE(fixed);
  for (const std::uint64_t end : {std::uint64_t{1}, std::uint64_t{333}, std::uint64_t{1501}}) {
    // The end must lie inside the capture, or nothing would be cut off and the case would test an
    // ordinary read.
    ASSERT_LT(end, fixed->samples());
    // Ending there: what the capture cut short there gives, whole.
    const auto cut_file = dir / "cut.bin";
    // Two bytes a sample: an end of 333 keeps the first 666 bytes.
    testing::write_file(cut_file, bytes.substr(0, 2 * end));
    const Listed expected = in_order(input_of(cut_file, 2), TransferFormatKind::Text, {});
    for (const bool fails : {false, true}) {
      SCOPED_TRACE("end " + std::to_string(end) + (fails ? " fails" : " ends"));
      CorePlan plan = tiny_plan(11, 2, 3);
      // The slices are the real ones of the whole file, wrapped so that reading stops at sample
      // `end`, either as an ordinary end or with an error. The file itself stays whole.
      plan.open = [&](std::size_t most) {
        return std::make_unique<EndingSlices>(open_slices(*fixed, most), end, fails);
      };
      std::string text;
      io::BlockOutput out([&](const char* b, std::size_t n) { text.append(b, n); });
      const auto format = make_transfer_format(TransferFormatKind::Text, 1e6);
      if (!fails) {
        const CheckedRead checked =
            *list_on_cores(*fixed, *format, {TransferFormatKind::Text, {}, {}}, out, plan);
        out.send();
        EXPECT_EQ(text, expected.text);
        EXPECT_EQ(checked.read.samples, end);
        continue;
      }
      // Failing there: the transfers that ended before it, no summary, then the error.
      std::string before;
      io::BlockOutput before_out([&](const char* b, std::size_t n) { before.append(b, n); });
      const auto before_format = make_transfer_format(TransferFormatKind::Text, 1e6);
      TransferLister lister(*before_format, before_out, std::nullopt);
      // assembler.finish() is left out on purpose of the comparison: it would hand over the
      // transfer still open at `end`, and a listing that failed there may not show that one. For
      // the same reason the format's end is not called.
      TransferAssembler assembler([&](const Transfer& t) { lister.take(t); });
      decode_capture(reinterpret_cast<const unsigned char*>(bytes.data()), end, assembler);
      before_out.send();
      EXPECT_THROW(*list_on_cores(*fixed, *format, {TransferFormatKind::Text, {}, {}}, out, plan),
                   io::FileError);
      // The output must still be usable after the throw: transfers listed before the error may be
      // waiting in its block, and sending them must give exactly those and nothing of the summary.
      out.send();
      EXPECT_EQ(text, before);
    }
  }
}

#if !defined(_WIN32)
// Windows neither renames over nor deletes a file another program holds open without sharing
// its deletion, and its C library opens files so.

TEST(TransfersOnCores, ListingIsOfTheCaptureOpenedAfterItsNameWentToAnother) {
  TempDir dir;
  const std::string opened_bytes = dense();
  const std::string other_bytes = testing::random_traffic_capture(9, 120);
  struct Replacement {
    const char* name;
    void (*replace)(const std::filesystem::path& file, const std::string& bytes);
  };
  const std::vector<Replacement> cases = {
      {"renamed over",
       [](const std::filesystem::path& file, const std::string& bytes) {
         // Written in full under another name first, so the rename only moves the name. The file
         // that was opened earlier loses its name but keeps its bytes for as long as it is held
         // open.
         testing::write_file(file.string() + ".new", bytes);
         std::filesystem::rename(file.string() + ".new", file);
       }},
      {"deleted and made anew",
       [](const std::filesystem::path& file, const std::string& bytes) {
         std::filesystem::remove(file);
         testing::write_file(file, bytes);
       }},
  };
  for (const unsigned unitsize : {2u, 3u}) {
    const auto raw = [&](const std::string& b) { return unitsize == 2 ? b : as_raw(b, unitsize); };
    const auto copy = dir / ("opened" + std::to_string(unitsize) + ".bin");
    testing::write_file(copy, raw(opened_bytes));
    // Taken from a copy under its own name, because cap.bin no longer leads to these bytes once it
    // has been replaced.
    const Listed expected = in_order(input_of(copy, unitsize), TransferFormatKind::Text, {});
    // If both captures had the same bytes, a listing of the wrong file would pass unnoticed.
    ASSERT_NE(raw(opened_bytes), raw(other_bytes));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " unitsize " + std::to_string(unitsize));
      const auto file = dir / "cap.bin";
      testing::write_file(file, raw(opened_bytes));
      const auto in = input_of(file, unitsize);
      // This has to come before the replacement: it is what ties the listing to the first file.
      // Workers that opened cap.bin again by name would list the other capture.
      const auto fixed = fixed_width_input(in, capture::format_of_input(in));
      ASSERT_TRUE(fixed);
      c.replace(file, raw(other_bytes));
      ASSERT_EQ(testing::read_file(file), raw(other_bytes));
      // The workers start after the name went.
      std::string text;
      io::BlockOutput out([&](const char* b, std::size_t n) { text.append(b, n); });
      const auto format = make_transfer_format(TransferFormatKind::Text, 1e6);
      const CheckedRead checked = *list_on_cores(
          *fixed, *format, {TransferFormatKind::Text, {}, {}}, out, tiny_plan(7, 1, 4));
      out.send();
      EXPECT_EQ(text, expected.text);
      EXPECT_EQ(checked.warnings, expected.warnings);
      EXPECT_EQ(checked.read.samples, expected.samples);
    }
  }
}

TEST(TransfersOnCores, CaptureCutShortAfterItWasOpenedIsSaidToBeCutShort) {
  TempDir dir;
  const std::string bytes = dense();
  for (const unsigned unitsize : {2u, 3u}) {
    const std::string raw = unitsize == 2 ? bytes : as_raw(bytes, unitsize);
    for (const std::size_t cut_samples : {std::size_t{1}, std::size_t{333}, std::size_t{1501}}) {
      SCOPED_TRACE("unitsize " + std::to_string(unitsize) + " cut " + std::to_string(cut_samples));
      const auto file = dir / "cap.bin";
      testing::write_file(file, raw);
      const auto in = input_of(file, unitsize);
      const auto fixed = fixed_width_input(in, capture::format_of_input(in));
      ASSERT_TRUE(fixed);
      ASSERT_LT(cut_samples, fixed->samples());
      // Shortens the very file that is open, unlike a replacement of its name. The one byte more
      // puts the cut inside a sample: 333 samples leave 667 bytes at two bytes each and 1000 at
      // three.
      std::filesystem::resize_file(file, cut_samples * unitsize + 1);
      std::string text;
      io::BlockOutput out([&](const char* b, std::size_t n) { text.append(b, n); });
      const auto format = make_transfer_format(TransferFormatKind::Text, 1e6);
      // A new plan and the same output for each call; the result is taken out so that a listing
      // that wrongly succeeds returns normally and is caught by the checks below.
      const auto list = [&] {
        return *list_on_cores(*fixed, *format, {TransferFormatKind::Text, {}, {}}, out,
                              tiny_plan(11, 2, 3));
      };
      if (unitsize != 2) {
        // Raw samples short of the length the file had: cut short while it was read.
        EXPECT_THROW(list(), capture::SettingError);
        continue;
      }
      // Our capture too, as the reader in order says: not taken for a shorter capture.
      try {
        list();
        ADD_FAILURE() << "a capture cut short was taken as whole";
      } catch (const io::FileError& e) {
        // The size named must be the one the file had when it was opened. For this width raw and
        // bytes are the same string, so bytes.size() is that size and not the shorter one left by
        // the cut.
        EXPECT_NE(std::string(e.what()).find(io::cut_short_text(bytes.size())), std::string::npos)
            << e.what();
      }
    }
  }
}
#endif

}  // namespace
}  // namespace i2c::analysis
