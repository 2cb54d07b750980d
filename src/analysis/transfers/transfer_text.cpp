// Aligned columns for people: where the transfer starts (as time when the rate is known, always as
// the sample index), the device and direction, the first data bytes and the acknowledge bits, and
// what ended it; a byte answered with NACK carries a "!" so it stands out. A summary line ends it,
// with the NACKs the devices gave (to an address byte, to a byte written) apart from the reads that
// the master ended, as it should, with a NACK of the last byte.
#include <array>
#include <cstdio>

#include "analysis/timing/timing_report.h"
#include "analysis/transfers/transfer_formats.h"
#include "capture/text/text_values.h"

namespace i2c::analysis {
namespace {

constexpr std::size_t kShownBytes = 8;
// Eight bytes and their acknowledge bits fill it; longer ones push the end word out.
constexpr std::size_t kBytesColumn = 44;

char ack_letter(const std::optional<bool>& ack) {
  return !ack ? '-' : *ack ? 'A' : 'N';
}

void append_count(std::string& s, std::uint64_t n, const char* one, const char* many) {
  s += capture::count_of(n, one, many);
}

class TextFormat final : public TransferFormat {
 public:
  TextFormat(double rate, bool summary_only) : rate_(rate), summary_only_(summary_only) {}

  void record(const Transfer& t, DataSpill* earlier, io::BlockOutput& out) override {
    count(t);
    count_data(t, earlier);
    if (summary_only_) return;
    std::string& s = out.text();
    char field[48];
    if (rate_ > 0) {
      std::snprintf(field, sizeof field, "%12.3f ms  ", static_cast<double>(t.start) / rate_ * 1e3);
      s += field;
    }
    std::snprintf(field, sizeof field, "#%-11llu  ", static_cast<unsigned long long>(t.start));
    s += field;
    // The time since the bus was released by the transfer before it (or a STOP), "+0.125 ms".
    if (t.released == Transfer::kNeverReleased) {
      s.append(14, ' ');
    } else if (rate_ > 0) {
      const std::string gap = "+" + seconds_text(static_cast<double>(t.start - t.released) / rate_);
      std::snprintf(field, sizeof field, "%12s  ", gap.c_str());
      s += field;
    } else {
      std::snprintf(field, sizeof field, "%+12lld  ", static_cast<long long>(t.start - t.released));
      s += field;
    }
    const std::size_t bytes_from = s.size() + 8;
    if (t.address) {
      std::snprintf(field, sizeof field, "0x%02X %c%c ", t.address7(), t.is_read() ? 'R' : 'W',
                    t.address->ack == false ? '!' : ' ');
      s += field;
      append_bytes(t, earlier, s);
    } else {
      s += "no address";
    }
    if (s.size() < bytes_from + kBytesColumn) s.append(bytes_from + kBytesColumn - s.size(), ' ');
    s += "  ";
    s += t.end_by == TransferEnd::Stop    ? "STOP"
         : t.end_by == TransferEnd::Start ? "REPEATED START"
                                          : "CAPTURE ENDS";
    s += '\n';
    out.send_if_full();
  }

  void add_counts(const TransferFormat& other) override {
    const auto& o = static_cast<const TextFormat&>(other);
    transfers_ += o.transfers_;
    without_address_ += o.without_address_;
    address_nacks_ += o.address_nacks_;
    data_nacks_ += o.data_nacks_;
    reads_ended_ += o.reads_ended_;
    for (std::size_t a = 0; a < by_address_.size(); ++a) {
      by_address_[a].reads += o.by_address_[a].reads;
      by_address_[a].writes += o.by_address_[a].writes;
    }
  }

  void end(io::BlockOutput& out) override {
    std::string& s = out.text();
    append_count(s, transfers_, "transfer", "transfers");
    for (unsigned a = 0; a < by_address_.size(); ++a) {
      if (by_address_[a].reads == 0 && by_address_[a].writes == 0) continue;
      char name[16];
      std::snprintf(name, sizeof name, "; 0x%02X: ", a);
      s += name;
      append_count(s, by_address_[a].reads, "read", "reads");
      s += ", ";
      append_count(s, by_address_[a].writes, "write", "writes");
    }
    if (without_address_ != 0) {
      s += "; ";
      format::append_number(s, without_address_);
      s += " without address";
    }
    s += "; ";
    append_count(s, address_nacks_, "address NACK", "address NACKs");
    s += "; ";
    append_count(s, data_nacks_, "data NACK", "data NACKs");
    s += "; ";
    append_count(s, reads_ended_, "read ended by the master's NACK",
                 "reads ended by the master's NACK");
    s += '\n';
  }

 private:
  struct Directions {
    std::uint64_t reads = 0;
    std::uint64_t writes = 0;
  };

  void count(const Transfer& t) {
    ++transfers_;
    if (!t.address) {
      ++without_address_;
      return;
    }
    auto& d = by_address_[t.address7()];
    ++(t.is_read() ? d.reads : d.writes);
    if (t.address->ack == false) ++address_nacks_;
  }

  // The NACKs of the data bytes, as append_bytes counts them.
  void count_data(const Transfer& t, DataSpill* earlier) {
    if (!t.address) return;
    std::optional<bool> last;
    format::for_each_data(t, earlier, [&](const BusByte* bytes, std::size_t n) {
      if (n != 0) last = bytes[n - 1].ack;
      if (t.is_read()) return;
      for (std::size_t i = 0; i < n; ++i) data_nacks_ += bytes[i].ack == false;
    });
    if (t.is_read() && last == false) ++reads_ended_;
  }

  // "12 34! | A A N": the first bytes, NACKed ones marked, then the acknowledge bits of the
  // address byte and of those bytes; of the rest only how many, and how many were NACKed.
  static void append_bytes(const Transfer& t, DataSpill* earlier, std::string& s) {
    std::array<BusByte, kShownBytes> shown;
    std::size_t n_shown = 0;
    std::uint64_t rest = 0;
    std::uint64_t rest_nacks = 0;
    format::for_each_data(t, earlier, [&](const BusByte* bytes, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) {
        if (n_shown < kShownBytes) {
          shown[n_shown++] = bytes[i];
        } else {
          ++rest;
          if (bytes[i].ack == false) ++rest_nacks;
        }
      }
    });
    for (std::size_t i = 0; i < n_shown; ++i) {
      if (i != 0) s += ' ';
      format::append_hex(s, shown[i].value);
      if (shown[i].ack == false) s += '!';
    }
    if (rest != 0) {
      s += " +";  // only after all the bytes shown
      format::append_number(s, rest);
      s += " more";
      if (rest_nacks != 0) {
        s += " (";
        format::append_number(s, rest_nacks);
        s += " NACK)";
      }
    }
    s += n_shown != 0 ? " | " : "| ";
    s += ack_letter(t.address->ack);
    for (std::size_t i = 0; i < n_shown; ++i) {
      s += ' ';
      s += ack_letter(shown[i].ack);
    }
  }

  double rate_;
  bool summary_only_;
  std::uint64_t transfers_ = 0;
  std::uint64_t without_address_ = 0;
  std::uint64_t address_nacks_ = 0;
  std::uint64_t data_nacks_ = 0;
  std::uint64_t reads_ended_ = 0;
  std::array<Directions, 128> by_address_{};
};

}  // namespace

std::unique_ptr<TransferFormat> make_text_format(double rate, bool summary_only) {
  return std::make_unique<TextFormat>(rate, summary_only);
}

}  // namespace i2c::analysis
