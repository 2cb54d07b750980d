// The ways `i2c-capture smbus` writes a transaction: one JSON object a line, CSV (RFC 4180), or
// a line for people each with a summary at the end.
#pragma once

#include <memory>
#include <string>

#include "analysis/smbus/smbus_transactions.h"
#include "io/block_output.h"

namespace i2c::analysis::smbus {

enum class FormatKind { Text, Csv, Jsonl };

class TransactionFormat {
 public:
  virtual ~TransactionFormat() = default;
  virtual void begin(io::BlockOutput&) {}  // the CSV header
  virtual void record(const Transaction& t, io::BlockOutput& out) = 0;
  // The text format's summary; `reader` tells what it saw beyond the transactions.
  virtual void end(const TransactionReader& reader, io::BlockOutput& out) {
    (void)reader;
    (void)out;
  }
};

// `rate` in Hz, or 0 when unknown: times are then left out. `setup` names the profiles in the
// text format's summary.
std::unique_ptr<TransactionFormat> make_transaction_format(FormatKind kind, double rate,
                                                           const SmbusSetup& setup);

// The shortest text that reads back as the same double (JSON's number where it is finite).
void append_double(std::string& out, double value);

}  // namespace i2c::analysis::smbus
