// The bus decoder's rules, checked against small captures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/bus_decoder.h"
#include "support/capture_builder.h"
#include "support/recording_sink.h"
#include "support/worked_example.h"

namespace i2c::testing {
namespace {

using Texts = std::vector<std::string>;
// Short names for the phases that the expected byte lists below pair with their data bytes.
constexpr auto None = TransferPhase::None;
constexpr auto AfterWrite = TransferPhase::AfterWriteAddress;
constexpr auto ReadAfterWrite = TransferPhase::ReadAfterWrite;

// Decodes the words one sample at a time, which visits every sample, and also whole with each
// scan path the CPU has, which visits only edges and the sample after a STOP: both walks must
// offer the same events in the same samples and finish the same bytes.
RecordingSink decode_both_ways(const std::vector<std::uint16_t>& words,
                               SameSample rule = SameSample::Condition) {
  RecordingSink by_sample = decode_sample_by_sample(words, rule);
  for (ScanPath path : {ScanPath::Portable, ScanPath::Sse2}) {
    if (!scan_path_available(path)) continue;
    const RecordingSink whole = decode_whole(words, path, rule);
    EXPECT_EQ(whole.events, by_sample.events) << "whole, scan path " << static_cast<int>(path);
    EXPECT_EQ(whole.bytes, by_sample.bytes) << "whole, scan path " << static_cast<int>(path);
  }
  return by_sample;
}

// The last number of each event is its sample. The bits lie three samples apart: the address ends
// 8 * 3 = 24 samples after the START (2 to 26), its ACK follows at 29, the data byte ends at 29 +
// 24 = 53 and its ACK comes at 56.
TEST(BusDecoder, WorkedExampleOfOneWrittenByte) {
  const std::vector<std::uint16_t>& words = kWorkedExampleWords;
  const auto sink = decode_both_ways(words);
  const std::vector<OfferedEvent> expected = {
      {EventKind::Start, "\nSTART", 2},    {EventKind::Address, "SlaveADR A0 WR", 26},
      {EventKind::Acknowledge, "ACK", 29}, {EventKind::Data, "5A", 53},
      {EventKind::Acknowledge, "ACK", 56}, {EventKind::Stop, "\nSTOP", 60},
  };
  EXPECT_EQ(sink.events, expected);
  // Address bytes are offered as events but don't count as finished bytes, so A0 is absent here.
  // Its low bit is 0, a write, which puts 5A in the phase after a write address.
  EXPECT_EQ(sink.bytes, (std::vector<FinishedByte>{{0x5a, AfterWrite}}));
}

// The list holds 13 texts, three of which begin with a newline (two STARTs and the STOP). With
// each text on a line of its own, that makes 13 + 3 = 16 lines.
TEST(BusDecoder, RandomReadOffersSixteenLinesAndTracksThePhase) {
  CaptureBuilder capture;
  capture.idle().random_read(0xa0, 0x10, {0x12, 0x34}).idle();
  const auto sink = decode_both_ways(capture.words());
  EXPECT_EQ(texts_of(sink), (Texts{"\nSTART", "SlaveADR A0 WR", "ACK", "10", "ACK", "\nSTART",
                                   "SlaveADR A1 RD", "ACK", "12", "ACK", "34", "NACK", "\nSTOP"}));
  // 0x10 is the memory address sent to the device, so it still belongs to the write. The phase
  // moves on when A1 arrives, before 0x12 is finished.
  EXPECT_EQ(sink.bytes, (std::vector<FinishedByte>{
                            {0x10, AfterWrite}, {0x12, ReadAfterWrite}, {0x34, ReadAfterWrite}}));
}

// One capture with the data bytes it must finish, each with the phase that held at that moment.
struct PhaseCase {
  const char* name;
  CaptureBuilder capture;
  std::vector<FinishedByte> bytes;
};

// The phase depends on the address bytes seen so far and on the sample after a STOP. The cases
// cover a read with no write before it, changes of direction under repeated STARTs, and the gap
// between a STOP and the next START.
std::vector<PhaseCase> phase_cases() {
  std::vector<PhaseCase> cases;
  // A read address moves the phase on only when a write address came before it. Here none did, so
  // 0x55 is finished in None.
  cases.push_back({"ReadOnlyTransferStaysNone",
                   CaptureBuilder().idle().read(0xa1, {0x55}).stop().idle(),
                   {{0x55, None}}});
  // Four address bytes in one transfer, joined by repeated STARTs with no STOP between them. The
  // third is a write address again, so 0x03 falls back to AfterWrite although a read came just
  // before it.
  cases.push_back(
      {"SecondWriteAddressGoesBackToAfterWrite",
       CaptureBuilder()
           .idle()
           .address_memory(0xa0, 0x01)
           .read(0xa0, {0x02}, /*nack_last=*/false)
           .address_memory(0xa0, 0x03)
           .read(0xa0, {0x04})
           .stop()
           .idle(),
       {{0x01, AfterWrite}, {0x02, ReadAfterWrite}, {0x03, AfterWrite}, {0x04, ReadAfterWrite}}});
  // A second read address with no new write address between them leaves the phase as it is, so
  // 0x03 has the same phase as 0x02.
  cases.push_back({"FurtherReadAddressKeepsReadAfterWrite",
                   CaptureBuilder()
                       .idle()
                       .address_memory(0xa0, 0x01)
                       .read(0xa0, {0x02}, /*nack_last=*/false)
                       .read(0xa0, {0x03})
                       .stop()
                       .idle(),
                   {{0x01, AfterWrite}, {0x02, ReadAfterWrite}, {0x03, ReadAfterWrite}}});
  // The idle sample between STOP and START clears the phase; without it the phase survives.
  cases.push_back({"IdleSampleBetweenStopAndStartClearsPhase",
                   CaptureBuilder()
                       .idle()
                       .address_memory(0xa0, 0x01)
                       .stop()
                       .idle(1)
                       .read(0xa0, {0x02})
                       .stop()
                       .idle(),
                   {{0x01, AfterWrite}, {0x02, None}}});
  // The levels are written out by hand to put STOP and START in neighbouring samples: SDA rises
  // with SCL high, then falls in the very next sample. With no idle sample between them, the write
  // address from before the STOP still counts and 0x02 becomes ReadAfterWrite, where the case
  // above gives None.
  cases.push_back({"StartInTheSampleAfterStopKeepsPhase",
                   CaptureBuilder()
                       .idle()
                       .start()
                       .byte(0xa0)
                       .ack()
                       .byte(0x01)
                       .ack()
                       .levels(false, false)
                       .levels(true, false)
                       .levels(true, true)   // STOP
                       .levels(true, false)  // START
                       .levels(false, false)
                       .byte(0xa1)
                       .ack()
                       .byte(0x02)
                       .nack()
                       .stop()
                       .idle(),
                   {{0x01, AfterWrite}, {0x02, ReadAfterWrite}}});
  // The single idle sample supplies the high levels from which SDA can fall, so the START is still
  // recognized. No trailing idle samples follow the STOP either.
  cases.push_back({"StartInTheSecondSampleThenReadStaysNone",
                   CaptureBuilder().idle(1).read(0xa1, {0x02}).stop(),
                   {{0x02, None}}});
  // 0x3c is even and so a write address. Its NACK neither ends the transfer nor holds back the
  // phase, and 0x99 is still taken as data.
  cases.push_back({"NackAfterAddressStillLeadsToData",
                   CaptureBuilder().idle().start().byte(0x3c).nack().byte(0x99).ack().stop(),
                   {{0x99, AfterWrite}}});
  return cases;
}

TEST(BusDecoder, TransferPhaseAtEachFinishedByte) {
  for (const auto& c : phase_cases()) {
    // Names the case for failures raised inside decode_both_ways, which knows nothing of the
    // table.
    SCOPED_TRACE(c.name);
    const auto sink = decode_both_ways(c.capture.words());
    EXPECT_EQ(sink.bytes, c.bytes) << c.name;
  }
}

// Holds plain words instead of a builder, so that a case can also spell out its samples. Bit 0 is
// SCL and bit 1 is SDA: 3 is both high, 1 is SCL high with SDA low, 0 is both low.
struct EventCase {
  const char* name;
  std::vector<std::uint16_t> words;
  Texts texts;
};

// clang-format off
std::vector<EventCase> event_cases() {
  std::vector<EventCase> cases;
  cases.push_back({"NoSamples", {}, {}});
  // A condition needs a change between two samples, so a lone sample gives nothing, even with SDA
  // low and SCL high.
  cases.push_back({"OneSample", {1}, {}});
  // The first sample only supplies the levels: SCL high and SDA low there is no START.
  cases.push_back({"FirstSampleIsNeverACondition", {1, 1, 0}, {}});
  // From 3 to 1, SDA falls while SCL stays high, which is a START. The second sample is the
  // earliest place for one.
  cases.push_back({"ConditionInTheSecondSample", {3, 1, 0}, {"\nSTART"}});
  // SDA falls in the very sample where SCL rises: START, and no bit is taken.
  cases.push_back({"SdaFallsAsSclRises",
                   CaptureBuilder()
                       .levels(false, true).levels(true, false).levels(false, false)
                       .byte(0xa1).words(),
                   {"\nSTART", "SlaveADR A1 RD"}});
  // SCL held high for many samples gives one bit; SDA moving while SCL is low changes nothing.
  cases.push_back({"LongClockAndWigglingData",
                   CaptureBuilder().idle().start()
                       .levels(false, true).levels(false, false).levels(false, true)
                       .levels(true, true, 9).levels(false, true)
                       .levels(false, false).levels(false, true).levels(false, false)
                       .levels(true, false, 5).levels(false, false)
                       .bit(true).bit(true).bit(true).bit(true).bit(false).bit(true).words(),
                   {"\nSTART", "SlaveADR BD RD"}});
  // The rising edge before a STOP is taken as the first bit of a new byte and then dropped.
  cases.push_back({"BitBeforeStopIsDropped",
                   CaptureBuilder().idle()
                       .start().byte(0xa0).ack().bit(true)
                       .stop()
                       .start().byte(0xa0).words(),
                   {"\nSTART", "SlaveADR A0 WR", "ACK", "\nSTOP", "\nSTART", "SlaveADR A0 WR"}});
  // The bits 1, 0, 1 must not be carried over the repeated START. If they were, the next address
  // would come out shifted instead of as 42. The byte after the START is read as an address again,
  // not as data.
  cases.push_back({"HalfByteDroppedAtRepeatedStart",
                   CaptureBuilder().idle()
                       .start().byte(0xa0).ack().bit(true).bit(false).bit(true)
                       .start().byte(0x42).ack().words(),
                   {"\nSTART", "SlaveADR A0 WR", "ACK", "\nSTART", "SlaveADR 42 WR", "ACK"}});
  // A STOP is offered even when no START came before it.
  cases.push_back({"StopFromIdle", CaptureBuilder().idle().stop().idle().words(), {"\nSTOP"}});
  // An unfinished byte at the end of the capture is dropped without a text: the five bits 11011
  // leave no trace after the ACK.
  cases.push_back({"CaptureEndsAfterFiveBits",
                   CaptureBuilder().idle()
                       .start().byte(0xa0).ack()
                       .bit(true).bit(true).bit(false).bit(true).bit(true).words(),
                   {"\nSTART", "SlaveADR A0 WR", "ACK"}});
  // A NACK is reported but does not end the data, neither after the address nor after 01, so 02 is
  // still taken as a data byte.
  cases.push_back({"DataLoopNeedsAStartOrStopToEnd",
                   CaptureBuilder().idle()
                       .start().byte(0x50).nack().byte(0x01).nack().byte(0x02).ack().words(),
                   {"\nSTART", "SlaveADR 50 WR", "NACK", "01", "NACK", "02", "ACK"}});
  return cases;
}
// clang-format on

TEST(BusDecoder, EventsOfferedForEdgeCases) {
  for (const auto& c : event_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts_of(decode_both_ways(c.words)), c.texts) << c.name;
  }
}

// Two samples a bit, SDA set in the very sample in which SCL rises: 0xA0 written and acknowledged.
// Read as the control file reads it, the first four bits are STOPs and STARTs.
TEST(BusDecoder, SameSampleRuleDecidesWhatAnSdaChangeAsSclRisesIs) {
  const std::vector<std::uint16_t>& words = testing::kUndersampledWords;
  struct Case {
    SameSample rule;
    Texts texts;
  };
  const Case cases[] = {
      {SameSample::Condition, {"\nSTART", "\nSTOP", "\nSTART", "\nSTOP", "\nSTART", "\nSTOP"}},
      {SameSample::Data, {"\nSTART", "SlaveADR A0 WR", "ACK", "\nSTOP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.rule));
    const RecordingSink sink = decode_both_ways(words, c.rule);
    EXPECT_EQ(texts_of(sink), c.texts);
    // The same samples differ under either rule; a piece at a time keeps the count.
    RecordingSink ignored;
    BusDecoder decoder(ignored, c.rule);
    const std::string bytes = to_file_bytes(words);
    for (std::size_t i = 0; i < words.size(); i += 5) {
      decoder.decode(reinterpret_cast<const unsigned char*>(bytes.data()) + 2 * i,
                     std::min<std::size_t>(5, words.size() - i));
    }
    EXPECT_EQ(decoder.same_sample_changes(), 4u);
    EXPECT_EQ(ignored.events, sink.events);
  }
  // SDA changing while SCL stays high is a condition under either rule.
  const std::vector<std::uint16_t> held = {3, 3, 1, 1, 0, 1, 3, 3};
  EXPECT_EQ(texts_of(decode_both_ways(held, SameSample::Data)), (Texts{"\nSTART", "\nSTOP"}));
}

TEST(BusDecoder, NoiseInTheUpperBitsChangesNothing) {
  // Both builders get the same argument and the same calls, so the noise is the one difference
  // between them.
  CaptureBuilder clean(5);
  CaptureBuilder noisy(5);
  noisy.with_noise(7);
  for (auto* c : {&clean, &noisy}) {
    c->idle().random_read(0xa0, 0x10, {0x12, 0x34, 0x56}).idle(3).start().byte(0xa1).ack().stop();
  }
  const auto a = decode_both_ways(clean.words());
  const auto b = decode_both_ways(noisy.words());
  EXPECT_EQ(a.events, b.events);
  EXPECT_EQ(a.bytes, b.bytes);
  // Two empty lists would be equal too, so this makes sure that something was decoded.
  EXPECT_FALSE(a.events.empty());
}

// A true return from take_data_byte asks the decoder to end, and decode_capture reports that by
// returning false.
TEST(BusDecoder, StopsAtTheByteWhoseRuleAsksToEnd) {
  struct EndAtSecondByte : RecordingSink {
    bool take_data_byte(std::uint8_t byte, TransferPhase phase) override {
      RecordingSink::take_data_byte(byte, phase);
      // 0x10 makes the size 1 and decoding goes on; 0x12 makes it 2 and ends it.
      return bytes.size() == 2;
    }
  } sink;
  CaptureBuilder capture;
  capture.idle().random_read(0xa0, 0x10, {0x12, 0x34}).idle();
  const auto bytes = capture.file_bytes();
  // One object serves in both roles, as the sink for events and as the rule asked at each data
  // byte.
  EXPECT_FALSE(decode_capture(reinterpret_cast<const unsigned char*>(bytes.data()), capture.size(),
                              sink, &sink));
  // The byte that ends the decoding is still offered as text; its ACK and the 34 after it are not.
  EXPECT_EQ(texts_of(sink).back(), "12");
}

}  // namespace
}  // namespace i2c::testing
