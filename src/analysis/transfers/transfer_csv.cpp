// CSV as RFC 4180 has it: a header line, CR LF line ends. No cell ever holds a comma, a quote or
// a line break, so none is quoted; a cell with no value is empty.
#include "analysis/transfers/transfer_formats.h"

namespace i2c::analysis {
namespace {

class CsvFormat final : public TransferFormat {
 public:
  explicit CsvFormat(double rate) : rate_(rate) {}

  void begin(io::BlockOutput& out) override {
    out.text() +=
        "start,end,start_s,end_s,address,address7,rw,address_ack,data,acks,end_by,gap,gap_s\r\n";
  }

  void record(const Transfer& t, DataSpill* earlier, io::BlockOutput& out) override {
    std::string& s = out.text();
    format::append_csv_span(s, t.start, t.end, rate_);
    s += ',';
    if (t.address) {
      format::append_hex(s, t.address->value);
      s += ",0x";
      format::append_hex(s, t.address7());
      s += t.is_read() ? ",R," : ",W,";
      if (t.address->ack) s += *t.address->ack ? 'A' : 'N';
    } else {
      s += ",,,";
    }
    s += ',';
    bool first = true;
    format::for_each_data(t, earlier, [&](const BusByte* bytes, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) {
        if (!first) s += ' ';
        first = false;
        format::append_hex(s, bytes[i].value);
      }
      out.send_if_full();
    });
    s += ',';
    format::for_each_data(t, earlier, [&](const BusByte* bytes, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) s += !bytes[i].ack ? '-' : *bytes[i].ack ? 'A' : 'N';
      out.send_if_full();
    });
    s += ',';
    s += format::end_name(t.end_by);
    s += ',';
    if (t.released != Transfer::kNeverReleased) {
      format::append_number(s, t.start - t.released);
      s += ',';
      if (rate_ > 0) format::append_seconds(s, t.start - t.released, rate_);
    } else {
      s += ',';
    }
    s += "\r\n";
    out.send_if_full();
  }

 private:
  double rate_;
};

}  // namespace

std::unique_ptr<TransferFormat> make_csv_format(double rate) {
  return std::make_unique<CsvFormat>(rate);
}

}  // namespace i2c::analysis
