// Transfers gathered from the decoder's events, with the samples they were seen in.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/transfers/bus_transfers.h"
#include "decode/bus_decoder.h"
#include "support/capture_builder.h"

namespace i2c::analysis {
namespace {

using testing::CaptureBuilder;

std::vector<Transfer> transfers_of(const CaptureBuilder& capture) {
  std::vector<Transfer> found;
  TransferAssembler assembler([&](const Transfer& t) { found.push_back(t); });
  const std::string bytes = capture.file_bytes();
  decode_capture(reinterpret_cast<const unsigned char*>(bytes.data()), capture.size(), assembler);
  assembler.finish(capture.size());
  return found;
}

TEST(BusTransfers, RandomReadIsTwoTransfersWithTheirPlaces) {
  CaptureBuilder capture;
  capture.idle().random_read(0xa0, 0x10, {0x12, 0x34}).idle();
  const auto t = transfers_of(capture);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].end_by, TransferEnd::Start);
  EXPECT_EQ(t[0].end, t[1].start);
  ASSERT_TRUE(t[0].address);
  EXPECT_EQ(t[0].address->value, 0xa0);
  EXPECT_EQ(t[0].address->ack, true);
  ASSERT_EQ(t[0].data.size(), 1u);
  EXPECT_EQ(t[0].data[0].value, 0x10);
  EXPECT_TRUE(t[1].is_read());
  EXPECT_EQ(t[1].address7(), 0x50u);
  ASSERT_EQ(t[1].data.size(), 2u);
  EXPECT_EQ(t[1].data[1].value, 0x34);
  EXPECT_EQ(t[1].data[1].ack, false);
  EXPECT_EQ(t[1].end_by, TransferEnd::Stop);
  EXPECT_LT(t[1].data[0].sample, t[1].data[1].sample);
}

TEST(BusTransfers, EdgesOfTransfers) {
  // A STOP from an idle bus makes none; a START cut short by another has no address; a byte
  // whose acknowledge bit never came, at the end of the capture, has none.
  CaptureBuilder capture;
  capture.idle().stop().idle().start().bit(true).bit(false).start().byte(0xa0).ack().byte(0x5a);
  const auto t = transfers_of(capture);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_FALSE(t[0].address);
  EXPECT_EQ(t[0].end_by, TransferEnd::Start);
  ASSERT_EQ(t[1].data.size(), 1u);
  EXPECT_FALSE(t[1].data[0].ack);
  EXPECT_EQ(t[1].end_by, TransferEnd::End);
  EXPECT_EQ(t[1].end, capture.size() - 1);
}

TEST(BusTransfers, LongTransferInPieces) {
  // Pieces of two data bytes: each handed over when a third arrives, the last at the STOP.
  CaptureBuilder capture;
  capture.idle().start().byte(0xa1).ack();
  for (std::uint8_t v = 1; v <= 5; ++v) capture.byte(v).bit(v == 5);
  capture.stop().idle();
  std::vector<Transfer> pieces;
  TransferAssembler assembler([&](const Transfer& t) { pieces.push_back(t); }, 2);
  const std::string bytes = capture.file_bytes();
  decode_capture(reinterpret_cast<const unsigned char*>(bytes.data()), capture.size(), assembler);
  assembler.finish(capture.size());
  ASSERT_EQ(pieces.size(), 3u);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    ASSERT_TRUE(pieces[i].address);
    EXPECT_EQ(pieces[i].address->value, 0xa1);
    EXPECT_EQ(pieces[i].first_data, 2 * i);
    EXPECT_EQ(pieces[i].continues, i != 2);
    for (const BusByte& b : pieces[i].data) EXPECT_EQ(b.ack, b.value != 5);
  }
  EXPECT_EQ(pieces[2].data.size(), 1u);
  EXPECT_EQ(pieces[2].end_by, TransferEnd::Stop);
}

}  // namespace
}  // namespace i2c::analysis
