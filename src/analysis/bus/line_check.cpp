#include "analysis/bus/line_check.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "decode/bus_decoder.h"
#include "io/standard_input.h"

namespace i2c::analysis {
namespace {

// What the decoder made of the first samples of the lines.
struct BusCounts final : public EventSink {
  std::uint64_t starts = 0;
  std::uint64_t addresses = 0;  // complete address bytes
  std::uint64_t acknowledged = 0;
  bool after_address = false;

  void log_event(EventKind kind, EventText text, std::uint64_t) override {
    if (kind == EventKind::Start) ++starts;
    if (kind == EventKind::Address) ++addresses;
    if (kind == EventKind::Acknowledge && after_address && !text.is_nack()) ++acknowledged;
    after_address = kind == EventKind::Address;
  }
};

// Enough of a pair tried.
struct EnoughSeen {};

}  // namespace

// Decodes the first `limit` samples of the words passing through, as they are and with the lines
// swapped, and watches how the lines change.
class LeadingSamples {
 public:
  explicit LeadingSamples(std::uint64_t limit)
      : limit_(limit), as_read_(counts_), swapped_(swapped_counts_) {}

  // Takes what of these words falls in the samples looked at; false once it has seen enough:
  // `limit` samples, or kEnoughAcknowledged acknowledged address bytes either way round. A long
  // piece is looked at in parts, so that the look ends soon after there is enough.
  bool take(const unsigned char* words, std::size_t count) {
    for (std::size_t at = 0; at < count && !enough(); at += kPart) {
      take_part(words + 2 * at, std::min(kPart, count - at));
    }
    return !enough();
  }

  bool enough() const {
    return seen_ >= limit_ || counts_.acknowledged >= kEnoughAcknowledged ||
           swapped_counts_.acknowledged >= kEnoughAcknowledged;
  }

  const BusCounts& counts() const { return counts_; }
  const BusCounts& swapped() const { return swapped_counts_; }
  std::uint64_t seen() const { return seen_; }
  std::uint64_t scl_changes() const { return scl_changes_; }
  std::uint64_t sda_changes() const { return sda_changes_; }
  std::uint64_t together() const { return together_; }

 private:
  static constexpr std::size_t kPart = std::size_t{1} << 16;

  void take_part(const unsigned char* words, std::size_t count) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, limit_ - seen_));
    as_read_.decode(words, n);
    swap_.resize(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned w = words[2 * i];
      const unsigned level = w & 3u;
      if (seen_ + i != 0) {
        const unsigned changed = level ^ last_;
        if (changed & 1u) ++scl_changes_;
        if (changed & 2u) ++sda_changes_;
        if (changed == 3u) ++together_;
      }
      last_ = level;
      swap_[2 * i] = static_cast<unsigned char>(((w & 1u) << 1) | ((w >> 1) & 1u));
      swap_[2 * i + 1] = 0;
    }
    swapped_.decode(swap_.data(), n);
    seen_ += n;
  }

  std::uint64_t limit_;
  BusCounts counts_;
  BusCounts swapped_counts_;
  BusDecoder as_read_;
  BusDecoder swapped_;
  std::vector<unsigned char> swap_;
  std::uint64_t seen_ = 0;
  unsigned last_ = 0;
  std::uint64_t scl_changes_ = 0;
  std::uint64_t sda_changes_ = 0;
  std::uint64_t together_ = 0;
};

namespace {

// The words pass on to the caller's sink; the first ones are looked at on the way.
class CheckedWords final : public capture::WordSink {
 public:
  explicit CheckedWords(capture::WordSink& out) : out_(out), leading_(kCheckSamples) {}
  void begin(double samplerate, const capture::ChosenLines& lines) override {
    out_.begin(samplerate, lines);
  }
  void take(const unsigned char* words, std::size_t count) override {
    if (looking_) looking_ = leading_.take(words, count);
    out_.take(words, count);
  }
  const LeadingSamples& leading() const { return leading_; }

 private:
  capture::WordSink& out_;
  LeadingSamples leading_;
  bool looking_ = true;
};

// A pair tried: decoded until it shows kEnoughAcknowledged acknowledged address bytes or has had
// its share of samples, then the read is cut short. (The pair the other way round is tried
// apart.) For a format that reads one pair at a time.
class TriedWords final : public capture::WordSink {
 public:
  explicit TriedWords(std::uint64_t samples) : limit_(samples), decoder_(counts_) {}
  void take(const unsigned char* words, std::size_t count) override {
    for (std::size_t at = 0; at < count;) {
      if (seen_ >= limit_ || counts_.acknowledged >= kEnoughAcknowledged) throw EnoughSeen{};
      const auto n =
          static_cast<std::size_t>(std::min<std::uint64_t>({count - at, limit_ - seen_, kPart}));
      decoder_.decode(words + 2 * at, n);
      seen_ += n;
      at += n;
    }
  }
  std::uint64_t acknowledged() const { return std::min(counts_.acknowledged, kEnoughAcknowledged); }

 private:
  static constexpr std::size_t kPart = std::size_t{1} << 16;
  std::uint64_t limit_;
  std::uint64_t seen_ = 0;
  BusCounts counts_;
  BusDecoder decoder_;
};

// Every ordered pair of the channels read at once (channel k in bit k of each word), each
// decoded from the same words as TriedWords decodes it alone: until it shows kEnoughAcknowledged
// acknowledged address bytes or has had its share of samples. One decoder walks every pair in
// turn, from where that pair's walk stood. The read is cut short once no pair left can change
// the choice: the first pair in order with the most acknowledged address bytes (up to
// kEnoughAcknowledged), so a pair after one that has enough is not looked at further.
class PairsTried final : public capture::WordSink {
 public:
  struct Pair {
    unsigned scl;  // bits of the words
    unsigned sda;
    BusCounts counts;
    BusDecoder::Place place;
    bool done = false;
  };

  PairsTried(std::size_t channels, std::uint64_t samples) : limit_(samples), decoder_(to_pair_) {
    for (unsigned scl = 0; scl < channels; ++scl) {
      for (unsigned sda = 0; sda < channels; ++sda) {
        if (scl != sda) pairs_.push_back(Pair{scl, sda, {}, {}, false});
      }
    }
  }

  void take(const unsigned char* words, std::size_t count) override {
    for (std::size_t at = 0; at < count;) {
      if (seen_ >= limit_ || first_left_ == pairs_.size()) throw EnoughSeen{};
      const auto n =
          static_cast<std::size_t>(std::min<std::uint64_t>({count - at, limit_ - seen_, kPart}));
      take_part(words + 2 * at, n);
      seen_ += n;
      at += n;
    }
  }

  std::uint64_t acknowledged(std::size_t pair) const {
    return std::min(pairs_[pair].counts.acknowledged, kEnoughAcknowledged);
  }
  const Pair& pair(std::size_t i) const { return pairs_[i]; }
  std::size_t pairs() const { return pairs_.size(); }

 private:
  static constexpr std::size_t kPart = std::size_t{1} << 14;

  // The events of the pair being walked go to its counts.
  struct ToPair final : public EventSink {
    BusCounts* counts = nullptr;
    void log_event(EventKind kind, EventText text, std::uint64_t sample) override {
      counts->log_event(kind, text, sample);
    }
  };

  void take_part(const unsigned char* words, std::size_t n) {
    // The words as numbers, and each pair's words made of two of their bits: a loop of shifts
    // the compiler makes a vector loop. The decoder takes little-endian words.
    constexpr bool kLittle = std::endian::native == std::endian::little;
    wide_.resize(n);
    pair_words_.resize(n);
    std::memcpy(wide_.data(), words, 2 * n);
    if constexpr (!kLittle) {
      for (std::uint16_t& w : wide_) w = static_cast<std::uint16_t>((w >> 8) | (w << 8));
    }
    constexpr unsigned kLowByte = kLittle ? 0 : 8;
    for (std::size_t p = first_left_; p < pairs_.size(); ++p) {
      Pair& pair = pairs_[p];
      if (pair.done) continue;
      const unsigned scl = pair.scl;
      const unsigned sda = pair.sda;
      const std::uint16_t* in = wide_.data();
      std::uint16_t* out = pair_words_.data();
      for (std::size_t i = 0; i < n; ++i) {
        const unsigned w = in[i];
        out[i] =
            static_cast<std::uint16_t>((((w >> scl) & 1u) | (((w >> sda) & 1u) << 1)) << kLowByte);
      }
      to_pair_.counts = &pair.counts;
      decoder_.go_on_from(pair.place);
      decoder_.decode(reinterpret_cast<const unsigned char*>(pair_words_.data()), n);
      pair.place = decoder_.place();
      if (pair.counts.acknowledged >= kEnoughAcknowledged) {
        pair.done = true;
        // No pair after this one can have more.
        for (std::size_t later = p + 1; later < pairs_.size(); ++later) pairs_[later].done = true;
        break;
      }
    }
    while (first_left_ < pairs_.size() && pairs_[first_left_].done) ++first_left_;
  }

  std::uint64_t limit_;
  std::uint64_t seen_ = 0;
  ToPair to_pair_;
  BusDecoder decoder_;
  std::vector<Pair> pairs_;
  std::size_t first_left_ = 0;  // pairs before it are done
  std::vector<std::uint16_t> wide_;
  std::vector<std::uint16_t> pair_words_;
};

std::optional<LinesPicked> best_of(std::optional<LinesPicked> best, const capture::Channel& scl,
                                   const capture::Channel& sda, std::uint64_t acknowledged) {
  if (acknowledged > 0 && (!best || acknowledged > best->acknowledged)) {
    best = LinesPicked{{scl, sda}, acknowledged};
  }
  return best;
}

std::optional<LinesPicked> pick(const capture::CaptureInput& input, capture::InputFormat format,
                                const std::vector<capture::Channel>& channels) {
  std::optional<LinesPicked> best;
  if (channels.size() < 2) return best;
  if (capture::format_of(format).reads_at_once) {
    // One read of every channel for every pair.
    capture::CaptureInput tried = input;
    for (const capture::Channel& c : channels) tried.options.channels_at_once.push_back(c.number);
    PairsTried words(channels.size(), pick_samples(channels.size()));
    try {
      capture::read_input(tried, format, words, {});
    } catch (const EnoughSeen&) {
    }
    for (std::size_t p = 0; p < words.pairs(); ++p) {
      best = best_of(best, channels[words.pair(p).scl], channels[words.pair(p).sda],
                     words.acknowledged(p));
    }
    return best;
  }
  for (const capture::Channel& scl : channels) {
    for (const capture::Channel& sda : channels) {
      if (scl.number == sda.number) continue;
      capture::CaptureInput tried = input;
      tried.options.lines.scl = std::to_string(scl.number);
      tried.options.lines.sda = std::to_string(sda.number);
      TriedWords words(pick_samples(channels.size()));
      try {
        capture::read_input(tried, format, words, {});
      } catch (const EnoughSeen&) {
      }
      best = best_of(best, scl, sda, words.acknowledged());
    }
  }
  return best;
}

std::string options_for(const capture::Channel& scl, const capture::Channel& sda) {
  return "--scl " + std::to_string(scl.number) + " --sda " + std::to_string(sda.number);
}

constexpr std::uint64_t kFewestSamples = 1000;
constexpr std::uint64_t kFewestStarts = 8;

// When the input was read as ours only because no format matched, and what it gave does not look
// like a capture of ours: how it was read, and the options that read it otherwise.
std::optional<std::string> default_format_hint(const LeadingSamples& leading,
                                               const capture::InputRead& read) {
  if (!read.by_default) return std::nullopt;
  std::string why;
  if (read.text) {
    why = "its first bytes are text";
  } else if (leading.seen() < kFewestSamples) {
    return std::nullopt;  // too short to tell
  } else if (leading.scl_changes() == 0) {
    why = "SCL (bit 0) never changes in the first " + std::to_string(leading.seen()) + " samples";
  } else if (leading.counts().acknowledged == 0) {
    why = "no address byte is acknowledged in the first " + std::to_string(leading.seen()) +
          " samples";
  } else {
    return std::nullopt;
  }
  return "no format was given and none was recognised, so the input was read as a capture of "
         "ours (16-bit words, bit 0 SCL, bit 1 SDA), but " +
         why +
         ". Raw samples (sigrok-cli -O binary) need -I raw --unitsize N (bytes per sample) "
         "--scl BIT --sda BIT; the formats are -I " +
         capture::format_names("|");
}

std::vector<std::string> warnings_of(const LeadingSamples& leading,
                                     const capture::InputRead& read) {
  const BusCounts& c = leading.counts();
  // A short capture, or one of a few transfers to an absent device, tells too little.
  if (leading.seen() < kFewestSamples) return {};
  const bool still = leading.scl_changes() == 0 || leading.sda_changes() == 0;
  const bool incomplete = c.starts >= kFewestStarts && 2 * c.addresses < c.starts;
  const bool unacknowledged = c.addresses >= kFewestStarts && c.acknowledged == 0;
  if (!(still || incomplete || unacknowledged || c.starts == 0)) return {};

  const std::string first = "in the first " + std::to_string(leading.seen()) + " samples";
  const auto& lines = read.summary.lines;
  std::vector<std::string> said;
  if (leading.scl_changes() == 0 || leading.sda_changes() == 0) {
    said.push_back(std::string(leading.scl_changes() == 0 ? "SCL (" : "SDA (") +
                   capture::channel_text(leading.scl_changes() == 0 ? lines.scl : lines.sda) +
                   ") never changes " + first);
  }
  if (leading.swapped().acknowledged > c.acknowledged) {
    std::string fix = read.format == capture::InputFormat::Capture
                          ? "the capture's bits 0 and 1 are the other way round"
                          : "try " + options_for(lines.sda, lines.scl);
    said.push_back("SCL and SDA look swapped: swapped, " +
                   std::to_string(leading.swapped().acknowledged) +
                   " address bytes are acknowledged " + first + " against " +
                   std::to_string(c.acknowledged) + "; " + fix);
  } else if (leading.together() > 0) {
    said.push_back("the capture looks undersampled: SDA changes in the same sample as SCL " +
                   std::to_string(leading.together()) + " times " + first +
                   "; capture at a higher sample rate");
  } else if (!still) {
    said.push_back("no I2C traffic that a device acknowledges on these lines " + first + " (" +
                   std::to_string(c.starts) + " STARTs, " + std::to_string(c.addresses) +
                   " complete address bytes, " + std::to_string(c.acknowledged) + " acknowledged)");
  }
  return said;
}

}  // namespace

std::uint64_t pick_samples(std::size_t channels) {
  const std::uint64_t pairs = channels < 2 ? 1 : std::uint64_t{channels} * (channels - 1);
  return std::max(kPickBudget / pairs, kFewestPickSamples);
}

CheckedRead read_checked(const capture::CaptureInput& input, capture::InputFormat format,
                         capture::WordSink& sink, const capture::ReadProgress& progress) {
  CheckedRead checked;
  capture::CaptureInput chosen = input;
  CheckedWords words(sink);
  try {
    checked.read = capture::read_input(chosen, format, words, progress);
  } catch (const capture::LinesNotFound& e) {
    if (!e.unnamed() || input.file() == nullptr) throw;
    // A pipe is read once: after the pairs were tried its samples could not be read again.
    if (input.file()->is_stream()) {
      throw e.noted("; " + input.file()->name() +
                    " is read once, so its lines cannot be picked: name them with --scl and "
                    "--sda");
    }
    if (e.channels().size() > kMostPickedChannels) {
      throw e.noted("; " + std::to_string(e.channels().size()) +
                    " channels are too many to try every pair of (at most " +
                    std::to_string(kMostPickedChannels) + "): name the lines with --scl and --sda");
    }
    checked.picked = pick(input, format, e.channels());
    if (!checked.picked) {
      throw e.noted("; no pair of them shows an acknowledged I2C address byte in the first " +
                    std::to_string(pick_samples(e.channels().size())) + " samples");
    }
    chosen.options.lines.scl = std::to_string(checked.picked->lines.scl.number);
    chosen.options.lines.sda = std::to_string(checked.picked->lines.sda.number);
    checked.read = capture::read_input(chosen, format, words, progress);
  }
  checked.warnings = warnings_of(words.leading(), checked.read);
  if (auto hint = default_format_hint(words.leading(), checked.read)) {
    checked.warnings.push_back(std::move(*hint));
  }
  return checked;
}

LineCheck::LineCheck() : leading_(std::make_unique<LeadingSamples>(kCheckSamples)) {}

LineCheck::~LineCheck() = default;

bool LineCheck::take(const unsigned char* words, std::size_t count) {
  return leading_->take(words, count);
}

std::vector<std::string> LineCheck::warnings(const capture::InputRead& read) const {
  std::vector<std::string> said = warnings_of(*leading_, read);
  if (auto hint = default_format_hint(*leading_, read)) said.push_back(std::move(*hint));
  return said;
}

std::string picked_text(const LinesPicked& picked) {
  // The look at a pair ends once it has enough.
  return "picked: " + std::string(picked.acknowledged >= kEnoughAcknowledged ? "at least " : "") +
         std::to_string(picked.acknowledged) + " address bytes acknowledged";
}

std::string lines_picked_text(const LinesPicked& picked) {
  return "no channel is named SCL or SDA: SCL from " + capture::channel_text(picked.lines.scl) +
         ", SDA from " + capture::channel_text(picked.lines.sda) + " (" + picked_text(picked) + ")";
}

}  // namespace i2c::analysis
