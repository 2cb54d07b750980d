// Transfers written as records and read back are the same transfers, however the bytes of the
// records are cut into pieces on the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/transfers/bus_transfers.h"
#include "analysis/transfers/transfer_records.h"

namespace i2c::analysis {
namespace {

bool same(const BusByte& a, const BusByte& b) {
  return a.value == b.value && a.sample == b.sample && a.ack == b.ack;
}

// The order of the checks matters. Whether both have an address and equally many data bytes is
// settled first, so that reading b.address and b.data[i] below is valid whenever a has them.
bool same(const Transfer& a, const Transfer& b) {
  if (a.start != b.start || a.end != b.end || a.end_by != b.end_by ||
      a.first_data != b.first_data || a.continues != b.continues || a.released != b.released ||
      a.address.has_value() != b.address.has_value() || a.data.size() != b.data.size()) {
    return false;
  }
  if (a.address && !same(*a.address, *b.address)) return false;
  for (std::size_t i = 0; i < a.data.size(); ++i) {
    if (!same(a.data[i], b.data[i])) return false;
  }
  return true;
}

// The first transfer comes again as the last, so a record with three data bytes also follows one
// of another shape. Anything the reader kept from the record before, such as first_data 4096 or
// continues, would show up as a difference there.
std::vector<Transfer> transfers() {
  Transfer read;  // every acknowledge state, samples beyond 32 bits
  read.start = 10;
  read.end = (std::uint64_t{1} << 40) + 3;
  read.address = BusByte{0xa1, 19, true};
  read.data = {{0x00, 28, true}, {0xff, 37, false}, {0x5a, std::uint64_t{1} << 40, {}}};
  read.end_by = TransferEnd::Stop;
  read.released = 2;
  Transfer bare;  // a START and nothing more, at once after the one before it
  bare.start = 50;
  bare.released = 50;
  bare.end = 51;
  bare.end_by = TransferEnd::Start;
  Transfer refused;
  refused.address = BusByte{0xa0, 60, false};
  refused.end_by = TransferEnd::End;
  Transfer piece;  // a middle piece of a long one
  piece.start = 70;
  piece.end = 99;
  piece.address = BusByte{0xd0, 79, {}};
  piece.data = {{1, 88, true}, {2, 99, true}};
  piece.first_data = 4096;
  piece.continues = true;
  return {read, bare, refused, piece, read};
}

TEST(TransferRecords, ReadBackWhateverPiecesTheBytesComeIn) {
  const std::vector<Transfer> written = transfers();
  std::string bytes;
  for (const Transfer& t : written) append_transfer_record(t, bytes);
  // A piece of one byte splits every field longer than a byte, and a piece of bytes.size() hands
  // over all five records in one call. The sizes between put the cuts at other places, and substr
  // shortens the last piece where the size does not divide the length.
  for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    std::vector<Transfer> read;
    TransferRecordReader reader([&](const Transfer& t) { read.push_back(t); });
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      reader.take(std::string_view(bytes).substr(at, piece));
    }
    // Equal transfers alone would not show bytes left over after the last record, so the reader's
    // own state is checked too.
    EXPECT_TRUE(reader.between_records());
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_TRUE(same(read[i], written[i])) << i;
  }
}

TEST(TransferRecords, RecordCutShortWaits) {
  std::string bytes;
  append_transfer_record(transfers()[0], bytes);
  int read = 0;
  TransferRecordReader reader([&](const Transfer&) { ++read; });
  // All but the last byte: the transfer may be handed over only once its record is complete, and
  // the single byte that follows must be enough to complete it.
  reader.take(std::string_view(bytes).substr(0, bytes.size() - 1));
  EXPECT_EQ(read, 0);
  EXPECT_FALSE(reader.between_records());
  reader.take(std::string_view(bytes).substr(bytes.size() - 1));
  EXPECT_EQ(read, 1);
  EXPECT_TRUE(reader.between_records());
}

}  // namespace
}  // namespace i2c::analysis
