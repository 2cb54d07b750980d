// One JSON object a line, keys in a fixed order, `null` where there is no value.
#include "analysis/transfers/transfer_formats.h"

namespace i2c::analysis {
namespace {

// Appends each transfer straight to the output's text and keeps nothing between calls but the
// rate. It overrides neither begin nor end, so a listing with no transfers writes nothing.
class JsonlFormat final : public TransferFormat {
 public:
  explicit JsonlFormat(double rate) : rate_(rate) {}

  void record(const Transfer& t, DataSpill* earlier, io::BlockOutput& out) override {
    std::string& s = out.text();
    s += "{\"start\": ";
    format::append_number(s, t.start);
    s += ", \"end\": ";
    format::append_number(s, t.end);
    // The marker is the largest 64-bit value, so subtracting it from a start of 100 would wrap
    // round to a gap of 101; null is written instead.
    const bool after = t.released != Transfer::kNeverReleased;
    s += ", \"gap\": ";
    if (after) {
      format::append_number(s, t.start - t.released);
    } else {
      s += "null";
    }
    // At rate 0 these three keys are missing altogether, not null, so a reader of the lines must
    // allow for that.
    if (rate_ > 0) {
      s += ", \"start_s\": ";
      format::append_seconds(s, t.start, rate_);
      s += ", \"end_s\": ";
      format::append_seconds(s, t.end, rate_);
      s += ", \"gap_s\": ";
      if (after) {
        format::append_seconds(s, t.start - t.released, rate_);
      } else {
        s += "null";
      }
    }
    // An address byte of 161 gives address 161, address7 80 and rw "R", as its lowest bit is set.
    if (t.address) {
      s += ", \"address\": ";
      format::append_number(s, t.address->value);
      s += ", \"address7\": ";
      format::append_number(s, t.address7());
      s += t.is_read() ? ", \"rw\": \"R\"" : ", \"rw\": \"W\"";
      s += ", \"address_ack\": ";
      s += ack_text(t.address->ack);
    } else {
      s += ", \"address\": null, \"address7\": null, \"rw\": null, \"address_ack\": null";
    }
    s += ", \"data\": [";
    // Declared outside the callback, so the comma between the last byte of one chunk and the first
    // of the next is kept.
    bool first = true;
    format::for_each_data(t, earlier, [&](const BusByte* bytes, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) {
        if (!first) s += ", ";
        first = false;
        format::append_number(s, bytes[i].value);
      }
      out.send_if_full();
    });
    s += "], \"acks\": [";
    first = true;
    // A second pass over the same bytes, because values and acknowledge bits go into separate
    // arrays that match by index.
    format::for_each_data(t, earlier, [&](const BusByte* bytes, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) {
        if (!first) s += ", ";
        first = false;
        s += ack_text(bytes[i].ack);
      }
      out.send_if_full();
    });
    s += "], \"end_by\": \"";
    s += format::end_name(t.end_by);
    s += "\"}\n";
    out.send_if_full();
  }

 private:
  static const char* ack_text(const std::optional<bool>& ack) {
    return !ack ? "null" : *ack ? "true" : "false";
  }

  double rate_;
};

}  // namespace

std::unique_ptr<TransferFormat> make_jsonl_format(double rate) {
  return std::make_unique<JsonlFormat>(rate);
}

}  // namespace i2c::analysis
