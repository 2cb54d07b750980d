// Raw samples, as sigrok-cli -O binary writes them: no header, samples of `unitsize` bytes (at most
// PackedSamples::kMaxUnitsize), little-endian, bit i of a sample being channel i. The lines are
// chosen by bit number, as nothing names them; the sample rate is the caller's, if any. A file
// that ends inside a sample, or before the size it had when it was opened, is refused.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "capture/packed_samples.h"
#include "capture/readers.h"
#include "capture/setting_error.h"
#include "capture/text/text_values.h"
#include "io/file_error.h"
#include "io/input_file.h"
#include "io/piece_buffer.h"

namespace i2c::capture {
namespace {

// Pieces that stay in the processor's cache between the read that fills them and the loop that
// takes them apart, at an address the kernel copies to a page at a time.
constexpr std::size_t kPieceBytes = std::size_t{1} << 17;

// Raw samples carry no channel names: a line is chosen by its bit number.
Channel raw_bit(const std::optional<std::string>& asked, Setting line, unsigned unitsize) {
  if (!asked) {
    throw request_error("", "raw input needs " + Setting::Scl + " and " + Setting::Sda +
                                ": the bit numbers of the lines in a sample (0 is the lowest "
                                "bit of its first byte); " +
                                line + " is missing");
  }
  const unsigned bits = 8 * unitsize;
  std::uint64_t value = 0;
  if (!read_integer(*asked, value)) {
    throw request_error("", line + ": " + io::in_quotes(*asked) + " is not a number");
  }
  if (value > 0xffffffffu) {
    throw request_error("", line + ": " + *asked + " is larger than 4294967295");
  }
  const auto bit = static_cast<unsigned>(value);
  if (bit >= bits) {
    throw request_error("", line + " " + *asked + ": beyond a sample of " +
                                count_of(unitsize, "byte", "bytes") + " (bits 0 to " +
                                std::to_string(bits - 1) + ")");
  }
  return Channel{bit, ""};
}

}  // namespace

ChosenLines raw_lines(const ReadOptions& options) {
  const unsigned unitsize = options.unitsize;
  if (unitsize == 0) {
    throw request_error("", "raw input needs " + Setting::Unitsize +
                                " N, the bytes per sample (sigrok-cli -O binary writes one "
                                "byte per 8 channels)");
  }
  if (unitsize > PackedSamples::kMaxUnitsize) {
    throw request_error("", Setting::Unitsize + " " + std::to_string(unitsize) + ": at most " +
                                std::to_string(PackedSamples::kMaxUnitsize) + " bytes per sample");
  }
  ChosenLines lines;
  lines.scl = raw_bit(options.lines.scl, Setting::Scl, unitsize);
  lines.sda = raw_bit(options.lines.sda, Setting::Sda, unitsize);
  if (lines.scl.number == lines.sda.number) {
    throw request_error("", Setting::Scl + " and " + Setting::Sda + " are both bit " +
                                std::to_string(lines.scl.number));
  }
  return lines;
}

SettingError raw_cut_short(const std::string& input, std::uint64_t done,
                           std::uint64_t size) {
  return input_error(input, io::at_byte(done), io::cut_short_text(size));
}

SettingError raw_split_sample(const std::string& input, std::uint64_t done,
                              std::size_t pending, unsigned unitsize) {
  return input_error(input, io::at_byte(done - pending),
                     "the file ends " + std::to_string(pending) + " byte(s) into a sample of " +
                         std::to_string(unitsize) + " bytes; is " + Setting::Unitsize + " right?");
}

ReadSummary read_raw_samples(const Source& input, const ReadOptions& options,
                             CaptureWriter& out, const ReadProgress& progress) {
  const unsigned unitsize = options.unitsize;
  ReadSummary summary;
  summary.samplerate = options.samplerate;
  summary.lines = raw_lines(options);

  // The size only shows progress: samples may come from a pipe.
  io::InputFile& file = input.opened();
  out.begin(summary.samplerate, summary.lines);
  PackedSamples samples(unitsize, summary.lines.scl.number, summary.lines.sda.number, out);
  io::PieceBuffer buffer;
  if (!buffer.obtain(kPieceBytes)) throw std::bad_alloc();
  std::uint64_t done = 0;
  // A file another program cuts short while it is read ends early: said, not taken as whole. What
  // came before is decoded first, so a listing holds every transfer before that place.
  try {
    while (const std::size_t got = file.read(buffer.piece(), kPieceBytes)) {
      samples.feed(buffer.piece(), got);
      done += got;
      if (progress) progress(done, file.size());
    }
  } catch (const io::FileError&) {
    out.finish();
    throw;
  }
  if (samples.pending_bytes() != 0) {
    out.finish();
    throw raw_split_sample(file.name(), done, samples.pending_bytes(), unitsize);
  }
  return summary;
}

}  // namespace i2c::capture
