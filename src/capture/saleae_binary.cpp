// Saleae Logic 2's binary export of digital channels, one digital_N.bin per channel: version 0
// (the transitions of the whole capture, no sample rate) and version 1 (chunks of transitions,
// with the rate they were sampled at). Refused: analog files, other versions, times out of
// order, a file that ends early or holds bytes after its last transition.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "capture/formats.h"
#include "capture/line_levels.h"
#include "capture/readers.h"
#include "capture/setting_error.h"
#include "io/file_error.h"
#include "io/input_file.h"
#include "io/piece_buffer.h"

namespace i2c::capture {
namespace {

// Bytes read of both lines' files, reported together.
struct BothFiles {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  const ReadProgress& report;
};

// A time for a message, as short as it can be.
std::string seconds(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", t);
  return text;
}

// One digital_N.bin: the changes of one line, read in pieces.
class ChannelFile {
 public:
  ChannelFile(const std::filesystem::path& file, BothFiles& progress)
      : file_(file), progress_(progress) {
    if (!buffer_.obtain(kBufferBytes, kCarryBytes)) throw std::bad_alloc();
    data_ = buffer_.piece();
    read_header();
  }

  double rate() const { return rate_; }  // of the first chunk; 0 when the file gives none
  int version() const { return version_; }
  double begin() const { return begin_; }
  double end() const { return end_; }               // of the chunks read so far
  std::uint64_t end_at() const { return end_at_; }  // the byte offset of the end time
  const std::string& name() const { return file_.name(); }
  bool initial_level() const { return level_; }

  // The next change of the line: its time and the level after it. False after the last one,
  // once the file is known to hold nothing more.
  bool next(double& time, bool& level) {
    for (;;) {
      if (transitions_left_ != 0) {
        --transitions_left_;
        const std::uint64_t at = offset_;
        const double t = number<double>();
        if (!std::isfinite(t)) fail(at, "the transition time is not a number of seconds");
        if (t < last_time_) {
          fail(at, "the transition time " + seconds(t) + " s comes before " +
                       (at_begin_ ? "the begin time " + seconds(last_time_) + " s"
                                  : std::string("the one before it")));
        }
        // A change past the end would be lost: the capture ends there.
        if (t > end_) {
          fail(at, "the transition time " + seconds(t) + " s comes after the end time " +
                       seconds(end_) + " s");
        }
        at_begin_ = false;
        last_time_ = t;
        level_ = !level_;
        time = t;
        level = level_;
        return true;
      }
      if (chunks_left_ == 0) {
        if (offset_ != file_.size()) fail(offset_, "more bytes after the last transition");
        return false;
      }
      const bool was = level_;
      read_chunk();
      if (level_ != was) {  // between chunks a line keeps its level; a chunk may start anew
        time = last_time_;
        level = level_;
        return true;
      }
    }
  }

 private:
  static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
  static constexpr std::size_t kCarryBytes = 16;  // more than the part of a number left unread

  [[noreturn]] void fail(std::uint64_t at, const std::string& what) const {
    throw io::FileError(file_.name(), io::at_byte(at), what);
  }

  template <typename Number>
  Number number() {
    if (end_of_buffer_ - pos_ < sizeof(Number)) refill(sizeof(Number));
    Number value;
    std::memcpy(&value, data_ + pos_, sizeof value);  // little-endian, as the host
    pos_ += sizeof value;
    offset_ += sizeof value;
    return value;
  }

  void refill(std::size_t need) {
    const std::size_t kept = end_of_buffer_ - pos_;
    data_ = buffer_.carry(data_ + pos_, kept);
    pos_ = 0;
    end_of_buffer_ = kept + file_.read(buffer_.piece(), kBufferBytes);
    progress_.done += end_of_buffer_ - kept;
    if (progress_.report) progress_.report(progress_.done, progress_.total);
    if (end_of_buffer_ < need) fail(file_.size(), "the file ends early");
  }

  void read_header() {
    if (file_.size() < 16) fail(file_.size(), "the file ends inside its header");
    char identifier[8];
    for (char& c : identifier) c = static_cast<char>(number<unsigned char>());
    if (std::memcmp(identifier, "<SALEAE>", 8) != 0) {
      fail(0, "does not start with \"<SALEAE>\": not a Saleae binary export");
    }
    version_ = number<std::int32_t>();
    if (version_ != 0 && version_ != 1) {
      fail(8, "version " + std::to_string(version_) + "; versions 0 and 1 are read");
    }
    const auto type = number<std::int32_t>();
    if (type != 0) {
      fail(12, "of type " + std::to_string(type) + (type == 1 ? " (analog)" : "") +
                   ", not 0: not a digital channel");
    }
    if (version_ == 0) {
      if (file_.size() < 44) fail(file_.size(), "the file ends inside its header");
      level_ = number<std::uint32_t>() != 0;
      begin_ = number<double>();
      end_at_ = offset_;
      end_ = number<double>();
      transitions_left_ = number<std::uint64_t>();
      if (transitions_left_ > (file_.size() - 44) / 8) {
        fail(file_.size(), "the file ends early: its header gives " +
                               std::to_string(transitions_left_) + " transitions");
      }
      last_time_ = begin_;
      at_begin_ = true;
    } else {
      chunks_left_ = number<std::uint64_t>();
      if (chunks_left_ == 0) fail(16, "the file holds no chunk");
      read_chunk();
    }
    if (!std::isfinite(begin_) || !std::isfinite(end_) || end_ < begin_) {
      fail(version_ == 0 ? 20 : 24, "the capture's begin and end times are not in order");
    }
  }

  // A chunk's header: initial state, sample rate, begin, end and number of transitions.
  void read_chunk() {
    const std::uint64_t at = offset_;
    if (file_.size() - offset_ < 36) fail(file_.size(), "the file ends inside a chunk's header");
    --chunks_left_;
    level_ = number<std::uint32_t>() != 0;
    const double rate = number<double>();
    const double begin = number<double>();
    const std::uint64_t end_at = offset_;
    const double end = number<double>();
    transitions_left_ = number<std::uint64_t>();
    if (!std::isfinite(begin) || !std::isfinite(end) || end < begin ||
        (!first_chunk_ && begin < last_time_)) {
      fail(at, "the chunk's begin and end times are not in order");
    }
    if (transitions_left_ > (file_.size() - offset_) / 8) {
      fail(file_.size(), "the file ends early: the chunk at byte " + std::to_string(at) +
                             " gives " + std::to_string(transitions_left_) + " transitions");
    }
    if (first_chunk_) {
      rate_ = std::isfinite(rate) && rate > 0 ? rate : 0;
      begin_ = begin;
    }
    first_chunk_ = false;
    end_ = end;
    end_at_ = end_at;
    last_time_ = begin;
    at_begin_ = true;
  }

  io::InputFile file_;
  BothFiles& progress_;
  io::PieceBuffer buffer_;
  unsigned char* data_ = nullptr;  // the unread bytes start at data_ + pos_
  std::size_t pos_ = 0;
  std::size_t end_of_buffer_ = 0;
  std::uint64_t offset_ = 0;  // of the next byte of the file to take

  std::int32_t version_ = 0;
  std::uint64_t chunks_left_ = 0;
  std::uint64_t transitions_left_ = 0;
  bool first_chunk_ = true;
  bool level_ = true;
  double rate_ = 0;
  double begin_ = 0;
  double end_ = 0;
  std::uint64_t end_at_ = 0;
  double last_time_ = 0;
  bool at_begin_ = true;  // no transition yet since the begin time
};

// The digital_N.bin files of the folder the input is or lies in.
std::vector<Channel> channel_files(const std::filesystem::path& input,
                                   std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(input, error)) {
    folder = input;
  } else {
    if (!std::filesystem::exists(input, error)) {
      throw io::FileError(io::name_text(input), "", "cannot open: no such file or folder");
    }
    if (!saleae_channel_of(input)) {
      throw io::FileError(io::name_text(input), "",
                          "is not named digital_N.bin, so the other line's file cannot be "
                          "found beside it; give the folder of the export");
    }
    folder = input.parent_path();
    if (folder.empty()) folder = ".";
  }
  std::vector<Channel> channels;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    // Any case: a FAT stick's copy is DIGITAL_0.BIN.
    const std::string name = io::name_text(it->path().filename());
    if (const auto n = saleae_channel_of(it->path())) channels.push_back({*n, name});
  }
  if (error) throw io::FileError(io::name_text(folder), "", "cannot list: " + error.message());
  if (channels.empty()) {
    throw io::FileError(io::name_text(folder), "", "holds no Saleae digital_N.bin file");
  }
  std::sort(channels.begin(), channels.end(),
            [](const Channel& a, const Channel& b) { return a.number < b.number; });
  for (std::size_t i = 1; i < channels.size(); ++i) {
    if (channels[i].number == channels[i - 1].number) {
      throw io::FileError(io::name_text(folder), "",
                          "holds two files of channel " + std::to_string(channels[i].number) +
                              ", " + channels[i - 1].name + " and " + channels[i].name +
                              ": which one is meant cannot be told");
    }
  }
  return channels;
}

}  // namespace

ReadSummary read_saleae_binary(const Source& input, const ReadOptions& options, CaptureWriter& out,
                               const ReadProgress& progress) {
  std::filesystem::path folder;
  ReadSummary summary;
  summary.lines = choose_lines(channel_files(input.name, folder), options.lines, input.text());

  std::error_code unknown;
  BothFiles both{0,
                 std::filesystem::file_size(folder / summary.lines.scl.name, unknown) +
                     std::filesystem::file_size(folder / summary.lines.sda.name, unknown),
                 progress};
  ChannelFile scl(folder / summary.lines.scl.name, both);
  ChannelFile sda(folder / summary.lines.sda.name, both);
  const double rate =
      options.samplerate > 0 ? options.samplerate : std::max(scl.rate(), sda.rate());
  if (rate <= 0 && (scl.version() == 1 || sda.version() == 1)) {
    const ChannelFile& given = scl.version() == 1 ? scl : sda;
    throw input_error(given.name(), io::at_byte(28),
                      "the sample rate of the first chunk is 0; give the rate with " +
                          Wording(Setting::Samplerate));
  }
  if (rate <= 0) {
    throw request_error(input.text(),
                        "version 0 Saleae binary files give no sample rate; give it with " +
                            Wording(Setting::Samplerate));
  }
  summary.samplerate = rate;
  out.begin(summary.samplerate, summary.lines);
  const double begin = std::min(scl.begin(), sda.begin());
  // The nearest sample to a time of a file, but none past the end the file gives, which must
  // keep the capture within bounds.
  auto sample = [&](double t, const ChannelFile& f) -> std::uint64_t {
    const double x = (std::min(t, f.end()) - begin) * rate + 0.5;
    if (x >= static_cast<double>(kMostSamples) + 1) {
      throw io::FileError(f.name(), io::at_byte(f.end_at()), too_many_samples(rate));
    }
    return x < 1 ? 0 : static_cast<std::uint64_t>(x);
  };
  const std::uint64_t scl_end = sample(scl.end(), scl);  // checked before anything is written
  const std::uint64_t sda_end = sample(sda.end(), sda);

  LineLevels levels(out, scl.initial_level(), sda.initial_level());
  double scl_time = 0;
  double sda_time = 0;
  bool scl_level = false;
  bool sda_level = false;
  bool scl_more = scl.next(scl_time, scl_level);
  bool sda_more = sda.next(sda_time, sda_level);
  while (scl_more || sda_more) {
    if (scl_more && (!sda_more || scl_time <= sda_time)) {
      levels.advance_to(sample(scl_time, scl));
      levels.set_scl(scl_level);
      scl_more = scl.next(scl_time, scl_level);
    } else {
      levels.advance_to(sample(sda_time, sda));
      levels.set_sda(sda_level);
      sda_more = sda.next(sda_time, sda_level);
    }
  }
  // Version 1 files may have ended later, in later chunks.
  levels.advance_to(std::max({scl_end, sda_end, sample(scl.end(), scl), sample(sda.end(), sda)}));
  out.finish();
  return summary;
}

}  // namespace i2c::capture
