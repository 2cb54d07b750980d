// The transactions a synthesized bus gives, read in-process: decoded, assembled into transfers
// (in pieces of `piece_bytes` data bytes, 0: whole) and read as SMBus transactions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/smbus/smbus_transactions.h"
#include "analysis/transfers/bus_transfers.h"
#include "decode/bus_decoder.h"
#include "support/capture_builder.h"

namespace i2c::analysis::smbus {

// Holds copies of a transaction's fields, so a test can look at them after the reader's callback
// has returned. The order of the fields matters: transactions_of fills them by position.
struct Seen {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  unsigned address7 = 0;
  Kind kind = Kind::QuickCommand;
  std::optional<unsigned> command;
  std::vector<unsigned> write;
  std::vector<unsigned> read;
  Pec pec = Pec::None;
  Nack nack = Nack::None;
  std::string name;  // empty: none
  Value value;
};

// The range hands out its bytes in runs of a pointer and a count, so the runs are joined here in
// the order they come.
inline std::vector<unsigned> bytes_of(const ByteRange& r) {
  std::vector<unsigned> v;
  r.for_each([&](const BusByte* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) v.push_back(b[i].value);
  });
  return v;
}

inline std::vector<Seen> transactions_of(const testing::CaptureBuilder& bus,
                                         const SmbusSetup& setup, std::size_t piece_bytes = 0) {
  std::vector<Seen> seen;
  TransactionReader reader(setup, [&](const Transaction& t) {
    Seen s{t.start,          t.end,
           t.address7,       t.kind,
           std::nullopt,     bytes_of(t.write),
           bytes_of(t.read), t.pec,
           t.nack,           t.named != nullptr ? t.named->name : "",
           t.value};
    if (t.command) s.command = *t.command;
    seen.push_back(std::move(s));
  });
  // The assembler passes its transfers to the reader through a reference, so the reader is
  // declared first and outlives it.
  TransferAssembler assembler([&](const Transfer& t) { reader.take(t); }, piece_bytes);
  const std::string bytes = bus.file_bytes();
  decode_capture(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size() / 2, assembler);
  // The assembler is finished before the reader, since a transfer it gives up only at the end must
  // still reach the reader. A sample takes two bytes, hence the half.
  assembler.finish(bytes.size() / 2);
  reader.finish();
  return seen;
}

}  // namespace i2c::analysis::smbus
