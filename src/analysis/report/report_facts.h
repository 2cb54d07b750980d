// What a report shows of a capture, gathered in one pass: the transfers counted per device, the
// timeline's marks in a bounded number of bins, the NACKs and EEPROM conflicts to draw, the timing
// check and the EEPROM image.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/bus/same_sample_check.h"
#include "analysis/eeprom/eeprom_conflicts.h"
#include "analysis/eeprom/eeprom_image.h"
#include "analysis/smbus/smbus_transactions.h"
#include "analysis/timing/timing_check.h"
#include "analysis/transfers/bus_transfers.h"
#include "capture/sample_window.h"
#include "decode/bus_decoder.h"

namespace i2c::analysis {

class PieceWorker;

struct DeviceTally {
  std::uint64_t reads = 0;
  std::uint64_t writes = 0;
  std::uint64_t bytes_read = 0;
  std::uint64_t bytes_written = 0;
  std::uint64_t data_nacks = 0;  // of bytes written: the device's
  std::uint64_t address_nacks = 0;
  std::uint64_t reads_ended = 0;  // by the master's NACK of the last byte, the normal end
};

// An event a waveform figure shows: `sample` names the figure, `from` is the START of the transfer
// it belongs to when known (the figure then begins there, if that is near).
struct FigureEvent {
  std::uint64_t sample = 0;
  std::optional<std::uint64_t> from;
};

// One bin of the timeline: the transfers of one device that began in it.
struct TimelineBin {
  std::uint32_t reads = 0;
  std::uint32_t writes = 0;
  std::uint32_t bad = 0;  // a device's NACK or no proper end
};

struct ReportFacts {
  static constexpr std::size_t kFigures = 20;        // of each kind
  static constexpr std::size_t kTimelineBins = 400;  // bins a row

  std::uint64_t samples = 0;       // of the window
  std::uint64_t first_sample = 0;  // the window's first, in the capture
  bool windowed = false;           // a window narrower than the capture was asked for
  std::uint64_t transfers = 0;
  std::uint64_t without_address = 0;
  // A device's NACKs, of an address byte or a byte written; a read the master ended with a NACK
  // of its last byte is counted apart.
  std::uint64_t address_nacks = 0;
  std::uint64_t data_nacks = 0;
  std::uint64_t reads_ended = 0;
  std::uint64_t busy_samples = 0;  // from each START to the end of its transfer
  std::array<DeviceTally, 128> devices{};
  // The timeline: bins of `bin_samples` samples, one row per device that was addressed; the bins
  // widen (pairs merged) as the capture grows, so there are never more than kTimelineBins.
  std::uint64_t bin_samples = 1;
  std::array<std::vector<TimelineBin>, 128> rows;
  std::optional<FigureEvent> first_transfer;
  std::uint64_t first_transfer_end = 0;
  std::vector<FigureEvent> nacks;      // the first kFigures a device gave, where the decoder
                                       // placed them
  std::vector<FigureEvent> conflicts;  // the first kFigures, at the conflicting byte
  // The length of a bit, for the figures' widths: the samples of the transfers that ended in a
  // STOP over their bits (9 a byte, and about one for the START and the STOP).
  std::uint64_t timed_bits = 0;
  std::uint64_t timed_samples = 0;

  std::uint64_t bit_samples() const { return timed_bits == 0 ? 0 : timed_samples / timed_bits; }
};

// SMBus transactions of one device and command (none: -1) of one kind.
struct SmbusTally {
  unsigned address7 = 0;
  int command = -1;
  smbus::Kind kind = smbus::Kind::QuickCommand;
  std::string name;  // the profile's, or empty
  std::uint64_t count = 0;
  std::uint64_t pec_ok = 0;
  std::uint64_t pec_bad = 0;
};

// With a profile given: the transactions counted, and the first PEC failures at their PEC byte.
struct SmbusFacts {
  std::vector<SmbusTally> rows;  // in the order first seen, at most kMostRows
  std::uint64_t transactions = 0;
  std::uint64_t pec_bad = 0;
  std::uint64_t other_rows = 0;       // transactions of devices and commands past kMostRows
  std::vector<FigureEvent> failures;  // the first ReportFacts::kFigures
  static constexpr std::size_t kMostRows = 512;
};

struct ReportSetup {
  std::optional<EepromSetup> eeprom;
  std::optional<TimingSetup> timing;  // with a sample rate
  SameSample same_sample = SameSample::Condition;
  std::optional<smbus::SmbusSetup> smbus;  // with a profile given
  // Only what starts in it is counted, timed and drawn; the decoder reads from the capture's start.
  capture::SampleRange window;
};

// The pass over the words of a capture, and what it found.
class ReportGatherer {
 public:
  // `samples`: the capture's length when known before the pass (the timeline's bins are then
  // fixed at once); else the transfers' marks are kept and binned at the end. The timeline spans
  // the window.
  ReportGatherer(ReportSetup setup, std::optional<std::uint64_t> samples);
  ~ReportGatherer();
  ReportGatherer(const ReportGatherer&) = delete;
  ReportGatherer& operator=(const ReportGatherer&) = delete;

  // Words as the capture file of ours holds them, in order.
  void feed(const unsigned char* words, std::size_t count);
  // After the last word: the capture had `samples` samples.
  void finish(std::uint64_t samples);

  const ReportFacts& facts() const { return facts_; }
  const EepromImage* eeprom() const { return image_.get(); }
  const ConflictLog* conflicts() const { return conflicts_.get(); }
  TimingCheck* timing() const { return timing_.get(); }
  // What the other SameSample rule gives, when this one read conditions as SCL rose (after finish).
  std::optional<std::string> same_sample_warning() const { return same_sample_.warning(); }
  const SmbusFacts* smbus() const { return smbus_reader_ ? &smbus_ : nullptr; }
  // Where the decoder stood in the pass at a sample at or before `sample`, not far before it: a
  // figure's window is decoded again from there, under the rule of the pass.
  const BusDecoder::Place& resume_before(std::uint64_t sample) const;
  SameSample same_sample_rule() const { return rule_; }

 private:
  class Tap;
  struct Mark {
    std::uint64_t start = 0;
    std::uint8_t address = 0;
    bool read = false;
    bool bad = false;
  };
  // Marks kept for binning at the end, at most; past it the bins widen as the capture grows.
  static constexpr std::size_t kMaxMarks = std::size_t{1} << 20;
  // The decoder's place is kept every kResumeSpacing samples, at first; past kMaxResumes places
  // every other is dropped and the spacing doubles.
  static constexpr std::uint64_t kResumeSpacing = std::uint64_t{1} << 18;
  static constexpr std::size_t kMaxResumes = 4096;

  void take(const Transfer& t);
  void take_transaction(const smbus::Transaction& t);
  void nack_at(std::uint64_t sample, std::optional<std::uint64_t> start);
  void add_mark(const Transfer& t);
  void bin(const Mark& m);
  void bin_marks(std::uint64_t bin_samples);

  capture::SampleRange window_;
  std::uint64_t fed_ = 0;  // samples fed so far
  std::optional<std::uint64_t> known_samples_;
  std::vector<Mark> marks_;
  bool binning_ = false;  // marks go straight to bins

  ReportFacts facts_;
  std::unique_ptr<EepromImage> image_;
  std::unique_ptr<ConflictLog> conflicts_;
  std::unique_ptr<TimingCheck> timing_;
  std::uint64_t taking_start_ = 0;  // of the transfer EepromImage is taking
  bool had_nack_ = false;           // from the device, in the transfer being taken
  std::uint64_t bytes_ = 0;         // of the transfer being taken, its earlier pieces too
  std::unique_ptr<TransferAssembler> assembler_;
  std::unique_ptr<Tap> tap_;
  std::unique_ptr<SameSampleDecoder> decoder_;
  SameSample rule_ = SameSample::Condition;
  std::vector<BusDecoder::Place> resumes_;  // at samples 0, spacing, 2 spacing ...
  std::uint64_t resume_spacing_ = kResumeSpacing;
  SameSampleFindings same_sample_;
  std::unique_ptr<PieceWorker> timing_worker_;  // the timing check beside the decoder
  std::optional<smbus::SmbusSetup> smbus_setup_;
  std::unique_ptr<smbus::TransactionReader> smbus_reader_;
  SmbusFacts smbus_;
};

}  // namespace i2c::analysis
