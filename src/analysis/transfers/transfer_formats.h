// The ways `i2c-capture transfers` writes a transfer: one JSON object a line, CSV (RFC 4180), or
// aligned text for people with a summary at the end.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "analysis/transfers/bus_transfers.h"
#include "analysis/transfers/data_spill.h"
#include "io/block_output.h"

namespace i2c::analysis {

// Summary: the text format's summary line alone.
enum class TransferFormatKind { Text, Csv, Jsonl, Summary };

class TransferFormat {
 public:
  virtual ~TransferFormat() = default;
  // Before the first transfer: the CSV header line.
  virtual void begin(io::BlockOutput&) {}
  // One transfer; `earlier` holds its first `transfer.first_data` data bytes when it grew long.
  virtual void record(const Transfer& transfer, DataSpill* earlier, io::BlockOutput& out) = 0;
  // After the last one: the text format's summary line.
  virtual void end(io::BlockOutput&) {}
  // Counts what `other`, of the same kind, recorded as if this one had: for parts of a capture
  // listed apart and summed up in order.
  virtual void add_counts(const TransferFormat& other) { (void)other; }
};

// `rate` in Hz, or 0 when unknown: times are then left out.
std::unique_ptr<TransferFormat> make_transfer_format(TransferFormatKind kind, double rate);

// Pieces shared by the formats.
namespace format {

// The data bytes of a transfer in order, a piece at a time: those kept in `earlier`, then its own.
void for_each_data(const Transfer& t, DataSpill* earlier,
                   const std::function<void(const BusByte* bytes, std::size_t n)>& chunk);
void append_number(std::string& out, std::uint64_t value);
// Nine significant digits, as printf's %.9g in the C locale: "0.0123450000" is "0.012345".
void append_seconds(std::string& out, std::uint64_t sample, double rate);
// The CSV cells "start,end,start_s,end_s" of a stretch of samples; the seconds empty at rate 0.
void append_csv_span(std::string& out, std::uint64_t start, std::uint64_t end, double rate);
// Two upper-case hexadecimal digits.
void append_hex(std::string& out, unsigned byte);
std::string_view end_name(TransferEnd end);  // "start", "stop", "end"

}  // namespace format

std::unique_ptr<TransferFormat> make_jsonl_format(double rate);
std::unique_ptr<TransferFormat> make_csv_format(double rate);
std::unique_ptr<TransferFormat> make_text_format(double rate, bool summary_only = false);

}  // namespace i2c::analysis
