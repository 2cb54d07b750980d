// Undersampled captures: with the control file's rule an SDA change in the very sample in which
// SCL rises is a START or STOP, which splits a transfer at a data bit. Where a capture has such
// samples, the other reading (SameSample::Data) is decoded in the same pass, so that the warning
// can say what it gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decode/bus_decoder.h"
#include "decode/event_sink.h"

namespace i2c::analysis {

// Transfers counted as TransferAssembler makes them: each START opens one, which a START, a STOP
// or the end of the capture ends.
class TransferTally final : public EventSink {
 public:
  void log_event(EventKind kind, EventText text, std::uint64_t sample) override;
  // The capture ended: a transfer still open counts.
  void finish();
  // The tally of the capture's next part, cut where no transfer is open (decode/cut_points.h).
  void add(const TransferTally& later);

  std::uint64_t transfers() const { return transfers_; }
  std::uint64_t without_address() const { return without_address_; }
  std::uint64_t reads(unsigned address7) const { return reads_[address7]; }
  std::uint64_t writes(unsigned address7) const { return writes_[address7]; }
  // "14 transfers, all to 0x68 (7 writes, 7 reads), none without an address"
  std::string text() const;

 private:
  void close();

  bool open_ = false;
  bool addressed_ = false;
  std::uint64_t transfers_ = 0;
  std::uint64_t without_address_ = 0;
  std::array<std::uint64_t, 128> reads_{};
  std::array<std::uint64_t, 128> writes_{};
};

// "12 STARTs or STOPs were read in a sample in which SCL rose (the capture looks undersampled ...);
// with --same-sample data, which reads such a change as a data bit: " and what that gives.
std::string same_sample_warning(std::uint64_t conditions, std::string_view option,
                                const std::string& gives);

// What a walk found of the samples in which SCL rose and SDA changed.
struct SameSampleFindings {
  SameSample rule = SameSample::Condition;  // the walk's
  std::uint64_t changes = 0;                // such samples
  TransferTally other;                      // the transfers under SameSample::Data
  // Those of the capture's next part, cut at a cut point and decoded from a fresh start.
  void add(const SameSampleFindings& later);
  // Under SameSample::Condition, when it read STARTs or STOPs in such samples: "12 STARTs or
  // STOPs were read in a sample in which SCL rose ...; with --same-sample data ...: 14
  // transfers, ...", the option as `option` names it.
  std::optional<std::string> warning(std::string_view option = "--same-sample data") const;
};

// The bus decoder as the analyses run it: under the rule chosen, its events to `sink`. Under
// SameSample::Condition it also tells what SameSample::Data gives: the two walks are the same up
// to the first sample in which SCL rises and SDA changes, so the events are only counted until a
// piece holds one; from that piece on, a second decoder walks the rest under the other rule.
class SameSampleDecoder {
 public:
  SameSampleDecoder(EventSink& sink, SameSample rule);
  SameSampleDecoder(const SameSampleDecoder&) = delete;
  SameSampleDecoder& operator=(const SameSampleDecoder&) = delete;

  // The words that follow those decoded before.
  void decode(const unsigned char* words, std::size_t count);
  // After the last word.
  SameSampleFindings finish();
  // Where the run under the rule chosen stands, to decode again from there.
  BusDecoder::Place place() const { return run_.place(); }

 private:
  // The run's events, on to the sink and, until the rules differ, counted.
  class Tee final : public EventSink {
   public:
    Tee(EventSink& out, TransferTally* tally) : out_(out), tally_(tally) {}
    void log_event(EventKind kind, EventText text, std::uint64_t sample) override {
      out_.log_event(kind, text, sample);
      if (tally_ != nullptr) tally_->log_event(kind, text, sample);
    }
    void stop_counting() { tally_ = nullptr; }

   private:
    EventSink& out_;
    TransferTally* tally_;
  };

  SameSample rule_;
  TransferTally tally_;  // of the other rule's transfers
  Tee tee_;
  BusDecoder run_;
  std::optional<BusDecoder> other_;  // once the rules differ
};

}  // namespace i2c::analysis
