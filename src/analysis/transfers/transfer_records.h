// Transfers as compact binary records, so that workers can hand the transfers of their pieces of a
// capture to one thread that takes them in capture order: every field of a Transfer is kept, so
// the transfers read back are those written, piece by piece.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "analysis/transfers/bus_transfers.h"

namespace i2c::analysis {

// Appends the record of `t` (a whole transfer or one piece of a long one) to `out`.
void append_transfer_record(const Transfer& t, std::string& out);

// Reads records back from bytes that come in pieces of any size, a record split anywhere, and
// hands each transfer to the handler as soon as its last byte has come.
class TransferRecordReader {
 public:
  explicit TransferRecordReader(TransferAssembler::Handler handler)
      : handler_(std::move(handler)) {}

  void take(std::string_view bytes);
  // No record is waiting for more bytes.
  bool between_records() const { return pending_.empty(); }

 private:
  void read_one(const char* record);

  TransferAssembler::Handler handler_;
  std::string pending_;  // the start of a record whose end has not come yet
  Transfer transfer_;    // reused, so its bytes keep their room
};

}  // namespace i2c::analysis
