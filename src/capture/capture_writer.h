// Makes our capture format: one 16-bit little-endian word per sample, SCL in bit 0, SDA in
// bit 1, zeros above, passed in blocks to a WordSink (a capture file, or the decoder). Readers
// hand it runs of equal samples, so a format of changes (VCD, CSV) and a format of samples
// (sigrok, raw) are written the same way.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "capture/channels.h"
#include "capture/word_sink.h"
#include "io/buffered_writer.h"
#include "io/output_file.h"

namespace i2c::capture {

// The words into our capture file.
class FileWords final : public WordSink {
 public:
  explicit FileWords(io::OutputFile& file) : file_(file) {}
  void take(const unsigned char* words, std::size_t count) override {
    file_.write(words, 2 * count);
  }

 private:
  io::OutputFile& file_;
};

class CaptureWriter {
 public:
  explicit CaptureWriter(WordSink& out);
  // Writes the words to this file.
  explicit CaptureWriter(io::OutputFile& out);
  ~CaptureWriter();
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  // Says the rate and the lines before the first sample is appended.
  void begin(double samplerate, const ChosenLines& lines) { out_->begin(samplerate, lines); }
  // Appends `count` samples with these line levels.
  void append(bool scl_high, bool sda_high, std::uint64_t count = 1) {
    const unsigned word = (scl_high ? 1u : 0u) | (sda_high ? 2u : 0u);
    if (count <= kShortRun && block_.held() <= kBlockBytes - sizeof kRuns[word]) {
      // The runs of a busy bus are a few samples long: one store of a whole short run's words,
      // of which `count` are kept (the rest is written over by what comes next).
      std::memcpy(block_.next(), kRuns[word], sizeof kRuns[word]);
      block_.commit(2 * static_cast<std::size_t>(count));
      return;
    }
    append_run(word, count);
  }
  // Appends `count` samples of a word of several lines (ReadOptions::channels_at_once).
  void append_word(unsigned word, std::uint64_t count) { append_run(word & 0xffffu, count); }
  // Appends one sample for each of `count` levels (bit 0 SCL, bit 1 SDA, nothing else set): for
  // formats of samples, where a busy bus would make runs of a few samples each.
  void append_levels(const unsigned char* levels, std::size_t count);
  // Room for `count` more words, fewer when the buffer has less (at least one): a format of
  // samples builds its words there, in place, and then counts them with `appended`.
  unsigned char* room(std::size_t& count) {
    std::size_t bytes = 2 * count;
    unsigned char* at = reinterpret_cast<unsigned char*>(block_.room(bytes));
    count = bytes / 2;
    return at;
  }
  void appended(std::size_t count) { block_.commit(2 * count); }
  // Appends `count` words made elsewhere: many are handed to the sink as they are, uncopied.
  void append_words(const unsigned char* words, std::size_t count);
  // Passes what is held to the sink; call before committing the file, and whenever the words
  // read so far should be decoded (a live input).
  void finish();

  std::uint64_t samples() const { return passed_ + block_.held() / 2; }

 private:
  // Small enough to stay in the processor's cache while the file copies it out.
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 18;  // 256 KiB
  static constexpr std::size_t kShortRun = 8;
  static const unsigned char kRuns[4][2 * kShortRun];

  void append_run(unsigned word, std::uint64_t count);
  // Whole blocks of words to the sink.
  io::BufferedWriter::Destination to_sink();

  std::unique_ptr<WordSink> file_;  // for a writer to a file
  WordSink* out_;
  io::BufferedWriter block_;  // of whole words: every store and every block is an even count
  std::uint64_t passed_ = 0;  // words passed to the sink
};

}  // namespace i2c::capture
