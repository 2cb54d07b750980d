// The two bus lines' levels as they change from sample to sample, written to a CaptureWriter as
// runs. Formats of changes (VCD, CSV, Saleae binary) set levels at sample numbers in order; a
// level set at sample s holds from s on, and of several settings at one sample the last counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/capture_writer.h"
#include "capture/text/text_values.h"

namespace i2c::capture {

// More samples than this (a 2 TiB capture) come of a wrong rate or a broken time, not of a real
// recording: refused rather than filling the disk.
constexpr std::uint64_t kMostSamples = std::uint64_t{1} << 40;

inline std::string too_many_samples(double rate) {
  return "the capture would pass 2^40 samples at " + rate_to_text(rate) +
         "; is the sample rate right?";
}

class LineLevels {
 public:
  LineLevels(CaptureWriter& out, bool scl_high, bool sda_high)
      : out_(out), scl_(scl_high), sda_(sda_high) {}

  // Writes the present levels for the samples before `sample` not written yet.
  void advance_to(std::uint64_t sample) {
    if (sample <= next_) return;
    out_.append(scl_, sda_, sample - next_);
    next_ = sample;
  }
  void set_scl(bool high) { scl_ = high; }
  void set_sda(bool high) { sda_ = high; }
  // A change of a line chosen by `scl` and `sda` (of neither, when the change is for another
  // variable), without a branch on which: that follows the bus, not a pattern.
  void change(bool scl, bool sda, bool high) {
    scl_ = scl ? high : scl_;
    sda_ = sda ? high : sda_;
  }
  bool scl() const { return scl_; }
  bool sda() const { return sda_; }

  std::uint64_t samples_written() const { return next_; }

  // Writes words made elsewhere, of these two lines only, and a run, after those written.
  void write_words(const unsigned char* words, std::size_t count) {
    if (count == 0) return;
    out_.append_words(words, count);
    next_ += count;
  }
  void write_run(bool scl_high, bool sda_high, std::uint64_t count) {
    out_.append(scl_high, sda_high, count);
    next_ += count;
  }
  // For a loop shared with a piece's scan, which stops when its samples are many.
  static constexpr bool full() { return false; }

 private:
  CaptureWriter& out_;
  bool scl_;
  bool sda_;
  std::uint64_t next_ = 0;  // the first sample not written yet
};

// The channels read at once (ReadOptions::channels_at_once), channel k of the list in bit k of
// the word, written as LineLevels writes two lines; each starts high, as a line given no value.
class WideLevels {
 public:
  explicit WideLevels(CaptureWriter& out) : out_(out) {}
  void advance_to(std::uint64_t sample) {
    if (sample <= next_) return;
    out_.append_word(word_, sample - next_);
    next_ = sample;
  }
  void set(unsigned bits, bool high) { word_ = high ? word_ | bits : word_ & ~bits; }
  void set_word(unsigned word) { word_ = word; }

 private:
  CaptureWriter& out_;
  unsigned word_ = 0xffffu;
  std::uint64_t next_ = 0;
};

}  // namespace i2c::capture
