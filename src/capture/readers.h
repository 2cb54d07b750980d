// The capture formats i2c-capture reads. Each reader turns its input into our capture format
// through a CaptureWriter, streaming, and throws an io::FileError that names the file and the
// place in it when the input will not do, or a SettingError when the text names a setting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "capture/capture_writer.h"
#include "capture/channels.h"
#include "capture/setting_error.h"
#include "io/input_file.h"

namespace i2c::capture {

// How a large text capture is read on several threads (text_pieces.h); 0 leaves each as the
// machine suggests. Tests set small pieces to cut a small file everywhere.
struct TextPieceOptions {
  unsigned threads = 0;           // workers; 0: one a usable core, up to 8; 1: none, the reader alone
  std::size_t piece_bytes = 0;    // 0: 1 MiB
  std::size_t reach = 0;          // how far past its share a piece looks for a line end; 0: 64 KiB
  std::uint64_t least_bytes = 0;  // read alone below this; 0: as the thread policy says
  // False: every line through the readers' full parsers, on one thread, without the quick loops
  // that take the common lines; the fuzzers compare the two.
  bool quick = true;
};

struct ReadOptions {
  LineChoice lines;         // Setting::Scl, Setting::Sda
  double samplerate = 0;    // Setting::Samplerate in Hz; 0 when not given
  unsigned unitsize = 0;    // Setting::Unitsize, bytes per sample (raw only); 0 when not given
  TextPieceOptions pieces;  // VCD and CSV
  // For line picking, by the formats whose table entry says so: these channels (at most
  // kMostLinesAtOnce) read at once in place of SCL and SDA, channels_at_once[k] in bit k of every
  // word, so that every pair of them is tried in one read. Empty: SCL and SDA, as chosen.
  std::vector<unsigned> channels_at_once;
};
constexpr std::size_t kMostLinesAtOnce = 16;  // the bits of a word

struct ReadSummary {
  double samplerate = 0;  // of the samples written; 0 when unknown
  ChosenLines lines;
};

// What a reader reads: the input's name as given, and the file opened under it, read through it
// alone (none for a folder, which only a Saleae binary export is).
struct Source {
  std::filesystem::path name;
  io::InputFile* file = nullptr;

  // The file; throws an io::FileError when the input is a folder.
  io::InputFile& opened() const;
  // The input as messages name it: its file's name ("standard input" for "-"), else the folder's.
  std::string text() const;
};

// Called now and then with the input bytes read so far and the input's whole size.
using ReadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// A reader of the formats below, and its run on the input named `name`, opened for it here (a
// folder opens as none): for a reader of a file alone.
using ReaderFunction = ReadSummary (*)(const Source& input, const ReadOptions& options,
                                       CaptureWriter& out, const ReadProgress& progress);
ReadSummary read_named(ReaderFunction reader, const std::filesystem::path& name,
                       const ReadOptions& options, CaptureWriter& out,
                       const ReadProgress& progress);

// A sigrok or PulseView session (.sr, a zip).
ReadSummary read_sigrok_session(const Source& input, const ReadOptions& options, CaptureWriter& out,
                                const ReadProgress& progress);
// Headerless samples of `unitsize` bytes, little-endian, bit i = channel i.
ReadSummary read_raw_samples(const Source& input, const ReadOptions& options, CaptureWriter& out,
                             const ReadProgress& progress);
// The lines of raw samples as read_raw_samples takes them from the options, by bit number; throws
// its errors for a unitsize or a bit that will not do.
ChosenLines raw_lines(const ReadOptions& options);
// read_raw_samples' errors for a file that ends `done` bytes in, short of its `size`, or with
// `pending` bytes of an unfinished sample.
SettingError raw_cut_short(const std::string& input, std::uint64_t done, std::uint64_t size);
SettingError raw_split_sample(const std::string& input, std::uint64_t done, std::size_t pending,
                              unsigned unitsize);
// A value change dump.
ReadSummary read_vcd(const Source& input, const ReadOptions& options, CaptureWriter& out,
                     const ReadProgress& progress);
// Saleae Logic 2's CSV export of digital channels.
ReadSummary read_saleae_csv(const Source& input, const ReadOptions& options, CaptureWriter& out,
                            const ReadProgress& progress);
// A capture of ours: 16-bit words, SCL in bit 0, SDA in bit 1, passed on as they are.
ReadSummary read_own_capture(const Source& input, const ReadOptions& options, CaptureWriter& out,
                             const ReadProgress& progress);
// Saleae Logic 2's binary export: a folder of digital_N.bin files, or one of them (its sibling
// for the other line is found beside it).
ReadSummary read_saleae_binary(const Source& input, const ReadOptions& options, CaptureWriter& out,
                               const ReadProgress& progress);

}  // namespace i2c::capture
