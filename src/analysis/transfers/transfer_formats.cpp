/*
 * Chooses the writer for a format kind and holds the helpers with which writers append a
 * transfer's values to their output string. The helpers add to the string and leave what it
 * already holds.
 */
#include "analysis/transfers/transfer_formats.h"

#include <charconv>
#include <system_error>

#include "decode/event_texts.h"

namespace i2c::analysis {

std::unique_ptr<TransferFormat> make_transfer_format(TransferFormatKind kind, double rate) {
  switch (kind) {
    case TransferFormatKind::Csv:
      return make_csv_format(rate);
    case TransferFormatKind::Jsonl:
      return make_jsonl_format(rate);
    case TransferFormatKind::Summary:
      return make_text_format(rate, true);
    case TransferFormatKind::Text:
      break;
  }
  return make_text_format(rate);
}

namespace format {

void for_each_data(const Transfer& t, DataSpill* earlier,
                   const std::function<void(const BusByte* bytes, std::size_t n)>& chunk) {
  // first_data is 0 for a transfer that came whole, so the spill is read just for one that came in
  // pieces.
  if (earlier != nullptr && t.first_data != 0) earlier->for_each(chunk);
  if (!t.data.empty()) chunk(t.data.data(), t.data.size());
}

void append_number(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion always fits and its error code needs
  // no check.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void append_seconds(std::string& out, std::uint64_t sample, double rate) {
  char digits[40];
  // The rate must be above 0 here. Small times take an exponent: sample 1 at 1000000 Hz gives
  // "1e-06".
  const auto result =
      std::to_chars(digits, digits + sizeof digits, static_cast<double>(sample) / rate,
                    std::chars_format::general, 9);
  out.append(digits, result.ptr);
}

void append_csv_span(std::string& out, std::uint64_t start, std::uint64_t end, double rate) {
  append_number(out, start);
  out += ',';
  append_number(out, end);
  out += ',';
  // The commas stay when the seconds are left out, so the columns keep their places: 100 and 200
  // at rate 0 give "100,200,,".
  if (rate > 0) append_seconds(out, start, rate);
  out += ',';
  if (rate > 0) append_seconds(out, end, rate);
}

void append_hex(std::string& out, unsigned byte) {
  out += EventText::data(static_cast<std::uint8_t>(byte)).str();  // the decoder's "5A"
}

std::string_view end_name(TransferEnd end) {
  switch (end) {
    case TransferEnd::Start:
      return "start";
    case TransferEnd::Stop:
      return "stop";
    case TransferEnd::End:
      break;
  }
  return "end";
}

}  // namespace format
}  // namespace i2c::analysis
