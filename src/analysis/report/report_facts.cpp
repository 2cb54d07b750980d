#include "analysis/report/report_facts.h"

#include <algorithm>

#include "analysis/bus/piece_worker.h"
#include "decode/bus_decoder.h"

namespace i2c::analysis {
namespace {

// A long transfer is handed over in pieces of this many data bytes, so a conflict is found soon
// after its byte and memory stays bounded.
constexpr std::size_t kPieceBytes = 4096;

}  // namespace

// Passes the decoder's events on to the transfers and notes where a device gave a NACK: to its
// address byte or to a byte written. The master's NACK of a byte it read ends the read.
class ReportGatherer::Tap final : public EventSink {
 public:
  Tap(ReportGatherer& owner, TransferAssembler& assembler) : owner_(owner), assembler_(assembler) {}

  void log_event(EventKind kind, EventText text, std::uint64_t sample) override {
    if (kind == EventKind::Start) {
      start_ = sample;
      read_ = false;
      data_ = false;
    } else if (kind == EventKind::Stop) {
      start_.reset();
    } else if (kind == EventKind::Address) {
      read_ = (text.byte() & 1u) != 0;
      data_ = false;
    } else if (kind == EventKind::Data) {
      data_ = true;
    } else if (kind == EventKind::Acknowledge && text.is_nack() && !(read_ && data_)) {
      owner_.nack_at(sample, start_);
    }
    assembler_.log_event(kind, text, sample);
  }

 private:
  ReportGatherer& owner_;
  TransferAssembler& assembler_;
  std::optional<std::uint64_t> start_;
  bool read_ = false;  // the address byte since the START asked for a read
  bool data_ = false;  // a data byte came after it
};

ReportGatherer::ReportGatherer(ReportSetup setup, std::optional<std::uint64_t> samples)
    : window_(setup.window) {
  // The timeline's bins over the window's samples.
  if (samples) samples = std::min(*samples, window_.to) - std::min(*samples, window_.from);
  known_samples_ = samples;
  facts_.first_sample = window_.from;
  facts_.windowed = !window_.whole();
  if (samples) {
    facts_.bin_samples = *samples / ReportFacts::kTimelineBins + 1;
    binning_ = true;
  }
  if (setup.eeprom) {
    conflicts_ = std::make_unique<ConflictLog>(std::nullopt);
    image_ = std::make_unique<EepromImage>(*setup.eeprom, [this](const EepromConflict& c) {
      conflicts_->add(c);
      if (facts_.conflicts.size() < ReportFacts::kFigures) {
        facts_.conflicts.push_back(FigureEvent{c.sample, taking_start_});
      }
    });
  }
  if (setup.timing) {
    setup.timing->keep_violations = false;  // the first few are enough
    setup.timing->same_sample = setup.same_sample;
    setup.timing->keep_violations = false;      // the first few are enough
    setup.timing->first_sample = window_.from;  // it is fed the window's samples
    timing_ = std::make_unique<TimingCheck>(std::move(*setup.timing));
    // The timing check takes about as long as the decoder: it runs beside it, on the same pieces.
    timing_worker_ =
        std::make_unique<PieceWorker>([this](const unsigned char* words, std::size_t count) {
          timing_->feed_capture(words, count);
        });
  }
  if (setup.smbus) {
    smbus_setup_ = std::move(setup.smbus);
    smbus_reader_ = std::make_unique<smbus::TransactionReader>(
        *smbus_setup_, [this](const smbus::Transaction& t) { take_transaction(t); });
  }
  assembler_ =
      std::make_unique<TransferAssembler>([this](const Transfer& t) { take(t); }, kPieceBytes);
  tap_ = std::make_unique<Tap>(*this, *assembler_);
  rule_ = setup.same_sample;
  decoder_ = std::make_unique<SameSampleDecoder>(*tap_, rule_);
}

ReportGatherer::~ReportGatherer() = default;

void ReportGatherer::nack_at(std::uint64_t sample, std::optional<std::uint64_t> start) {
  if (!window_.contains(start.value_or(sample))) return;
  if (facts_.nacks.size() < ReportFacts::kFigures) facts_.nacks.push_back({sample, start});
}

void ReportGatherer::add_mark(const Transfer& t) {
  if (!t.address) return;
  const Mark m{t.start - window_.from, static_cast<std::uint8_t>(t.address7()), t.is_read(),
               had_nack_ || t.end_by == TransferEnd::End};
  if (binning_) {
    bin(m);
    return;
  }
  marks_.push_back(m);
  if (marks_.size() < kMaxMarks) return;
  // Too many to keep: bins of a power of two wide enough for the capture so far, widened later.
  std::uint64_t width = 1;
  while (m.start / width >= ReportFacts::kTimelineBins) width *= 2;
  bin_marks(width);
}

void ReportGatherer::bin_marks(std::uint64_t bin_samples) {
  facts_.bin_samples = bin_samples;
  binning_ = true;
  for (const Mark& m : marks_) bin(m);
  marks_ = {};
}

void ReportGatherer::bin(const Mark& m) {
  if (!known_samples_) {
    // Widening: each pair of bins merged into one until the mark's bin is in the row.
    while (m.start / facts_.bin_samples >= ReportFacts::kTimelineBins) {
      for (std::vector<TimelineBin>& row : facts_.rows) {
        const std::size_t half = (row.size() + 1) / 2;
        for (std::size_t i = 0; i < half; ++i) {
          TimelineBin b = row[2 * i];
          if (2 * i + 1 < row.size()) {
            b.reads += row[2 * i + 1].reads;
            b.writes += row[2 * i + 1].writes;
            b.bad += row[2 * i + 1].bad;
          }
          row[i] = b;
        }
        for (std::size_t i = half; i < row.size(); ++i) row[i] = TimelineBin{};
      }
      facts_.bin_samples *= 2;
    }
  }
  std::vector<TimelineBin>& row = facts_.rows[m.address];
  if (row.empty()) row.resize(ReportFacts::kTimelineBins);
  const std::uint64_t bin = m.start / facts_.bin_samples;
  TimelineBin& b = row[bin < row.size() ? bin : row.size() - 1];
  ++(m.read ? b.reads : b.writes);
  if (m.bad) ++b.bad;
}

void ReportGatherer::take_transaction(const smbus::Transaction& t) {
  ++smbus_.transactions;
  const int command = t.command ? *t.command : -1;
  SmbusTally* row = nullptr;
  for (SmbusTally& r : smbus_.rows) {
    if (r.address7 == t.address7 && r.command == command && r.kind == t.kind) row = &r;
  }
  if (row == nullptr && smbus_.rows.size() < SmbusFacts::kMostRows) {
    smbus_.rows.push_back({t.address7, command, t.kind, t.named ? t.named->name : "", 0, 0, 0});
    row = &smbus_.rows.back();
  }
  if (t.pec == smbus::Pec::Bad) {
    ++smbus_.pec_bad;
    if (smbus_.failures.size() < ReportFacts::kFigures) {
      smbus_.failures.push_back(FigureEvent{t.pec_sample, t.start});
    }
  }
  if (row == nullptr) {
    ++smbus_.other_rows;
    return;
  }
  ++row->count;
  if (t.pec == smbus::Pec::Ok) ++row->pec_ok;
  if (t.pec == smbus::Pec::Bad) ++row->pec_bad;
}

void ReportGatherer::take(const Transfer& t) {
  if (!window_.contains(t.start)) return;  // every piece has the transfer's start
  if (smbus_reader_) smbus_reader_->take(t);
  taking_start_ = t.start;
  if (t.first_data == 0) had_nack_ = t.address && t.address->ack == false;
  if (t.first_data == 0) bytes_ = 0;
  bytes_ += t.data.size();
  if (t.address) {
    DeviceTally& d = facts_.devices[t.address7()];
    for (const BusByte& b : t.data) {
      ++(t.is_read() ? d.bytes_read : d.bytes_written);
      if (b.ack == false && !t.is_read()) {
        had_nack_ = true;
        ++d.data_nacks;
        ++facts_.data_nacks;
      }
    }
    if (!t.continues && t.is_read() && !t.data.empty() && t.data.back().ack == false) {
      ++d.reads_ended;
      ++facts_.reads_ended;
    }
  }
  if (image_) image_->take(t);
  if (t.continues) return;

  ++facts_.transfers;
  facts_.busy_samples += t.end - t.start;
  if (t.address && t.end_by == TransferEnd::Stop) {
    facts_.timed_bits += 9 * (1 + bytes_) + 1;
    facts_.timed_samples += t.end - t.start;
  }
  if (!facts_.first_transfer) {
    facts_.first_transfer = FigureEvent{t.start, t.start};
    facts_.first_transfer_end = t.end;
  }
  if (!t.address) {
    ++facts_.without_address;
    return;
  }
  DeviceTally& d = facts_.devices[t.address7()];
  ++(t.is_read() ? d.reads : d.writes);
  if (t.address->ack == false) {
    ++d.address_nacks;
    ++facts_.address_nacks;
  }
  add_mark(t);
}

void ReportGatherer::feed(const unsigned char* words, std::size_t count) {
  if (timing_worker_) {
    // The timing check takes the window's samples alone: what starts in it is timed.
    const std::uint64_t first = std::max(fed_, window_.from);
    const std::uint64_t last = std::min(fed_ + count, window_.to);
    if (first < last) {
      timing_worker_->give(words + 2 * (first - fed_), static_cast<std::size_t>(last - first));
    }
  }
  // Decoded in stretches that end where the decoder's place is to be kept.
  while (count != 0) {
    if (fed_ == resumes_.size() * resume_spacing_) {
      resumes_.push_back(decoder_->place());
      if (resumes_.size() > kMaxResumes) {
        for (std::size_t i = 0; 2 * i < resumes_.size(); ++i) resumes_[i] = resumes_[2 * i];
        resumes_.resize((resumes_.size() + 1) / 2);
        resume_spacing_ *= 2;
      }
    }
    const auto n = static_cast<std::size_t>(
        std::min<std::uint64_t>(count, resumes_.size() * resume_spacing_ - fed_));
    decoder_->decode(words, n);
    words += 2 * n;
    count -= n;
    fed_ += n;
  }
}

const BusDecoder::Place& ReportGatherer::resume_before(std::uint64_t sample) const {
  static const BusDecoder::Place kStart;
  if (resumes_.empty()) return kStart;
  return resumes_[std::min<std::uint64_t>(sample / resume_spacing_, resumes_.size() - 1)];
}

void ReportGatherer::finish(std::uint64_t samples) {
  assembler_->finish(samples);
  same_sample_ = decoder_->finish();
  if (smbus_reader_) smbus_reader_->finish();
  samples = std::min(samples, window_.to) - std::min(samples, window_.from);
  facts_.samples = samples;
  if (!binning_) bin_marks(samples / ReportFacts::kTimelineBins + 1);
  if (timing_worker_) {
    timing_worker_->finish();
    timing_->finish(samples);
  }
}

}  // namespace i2c::analysis
