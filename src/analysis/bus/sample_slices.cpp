/*
 * Serves slices of a fixed-width capture as two-byte words, one per sample. fixed_width_input()
 * decides whether the input qualifies and records its layout and length; open_slices() then gives
 * each worker a reader with its own buffers over the same open file. Our format's bytes pass
 * through unchanged, while raw samples are packed into words first. Read failures are returned in
 * the slice beside the samples that did arrive, not thrown.
 */
#include "analysis/bus/sample_slices.h"

#include <new>
#include <string>
#include <system_error>

#include "io/file_error.h"
#include "io/input_file.h"
#include "io/piece_buffer.h"

namespace i2c::analysis {
namespace {

class FileSlices final : public SliceReader {
 public:
  FileSlices(const FixedWidthInput& input, std::size_t most_samples)
      : input_(input),
        file_(input.opened ? input.opened->stream() : nullptr, input.bytes,
              most_samples * input.unitsize) {
    if (!input.opened || !input.opened->positioned()) {
      throw io::FileError(io::name_text(input.file), "", "cannot read: not open");
    }
    if (!file_.obtain_buffer()) throw std::bad_alloc();
    // Only raw samples need this second buffer, at two bytes a word whatever the sample's width.
    if (!input.ours && !words_.obtain(2 * most_samples)) throw std::bad_alloc();
  }

  SliceRead read(std::uint64_t first, std::size_t count) override {
    const std::uint64_t from = first * input_.unitsize;
    const std::size_t wanted = count * input_.unitsize;
    const cores::SliceBytes got = file_.read_at(from, wanted);
    SliceRead r;
    // A partly read sample is dropped: 7 bytes of two-byte samples give 3 samples. If our file is
    // 7 bytes long, that slice is not whole but carries no error, as the read reached the recorded
    // length.
    r.count = got.size / input_.unitsize;
    r.words = input_.ours ? got.bytes : pack(got.bytes, r.count);
    if (got.size == wanted && got.error == 0) return r;
    r.whole = false;
    const std::uint64_t done = from + got.size;
    if (got.error != 0) {
      r.error = std::make_exception_ptr(
          io::FileError(input_.opened->name(), io::at_byte(done), "read failed: " + got.why));
    } else if (!input_.ours) {
      r.error = std::make_exception_ptr(
          capture::raw_cut_short(input_.opened->name(), done, input_.bytes));
    } else if (done < input_.bytes) {
      // Cut short since it was opened, as the reader in order says too; at its size it just ends.
      r.error = std::make_exception_ptr(io::FileError(input_.opened->name(), io::at_byte(done),
                                                      io::cut_short_text(input_.bytes)));
    }
    return r;
  }

 private:
  // The two lines' bits of each raw sample as a word, SCL in bit 0, SDA in bit 1.
  const unsigned char* pack(const unsigned char* in, std::size_t count) {
    // A line's number is split into a byte within the sample and a shift. With SCL 9, SDA 2 and
    // two-byte samples, bytes 0x04 0x02 give SCL from byte 1 shifted by 1 and SDA from byte 0
    // shifted by 2, both 1, so the word is 3.
    const unsigned scl = input_.lines.scl.number;
    const unsigned sda = input_.lines.sda.number;
    unsigned char* out = words_.piece();
    const std::size_t size = input_.unitsize;
    const unsigned char* scl_byte = in + scl / 8;
    const unsigned char* sda_byte = in + sda / 8;
    const unsigned scl_shift = scl % 8;
    const unsigned sda_shift = sda % 8;
    for (std::size_t i = 0; i < count; ++i) {
      out[2 * i] = static_cast<unsigned char>(((scl_byte[i * size] >> scl_shift) & 1u) |
                                              (((sda_byte[i * size] >> sda_shift) & 1u) << 1));
      out[2 * i + 1] = 0;
    }
    return out;
  }

  const FixedWidthInput& input_;
  cores::SliceReader file_;
  io::PieceBuffer words_;
};

}  // namespace

std::optional<FixedWidthInput> fixed_width_input(const capture::CaptureInput& input,
                                                 capture::InputFormat format) {
  using capture::InputFormat;
  if (format != InputFormat::Capture && format != InputFormat::Raw) return std::nullopt;
  // The input as it was opened, whatever its name holds later: a regular file, read at any place.
  std::shared_ptr<io::InputFile> opened;
  try {
    opened = input.shared_file();
  } catch (const io::FileError&) {
    return std::nullopt;  // read_input says why
  }
  if (!opened || !opened->positioned()) return std::nullopt;
  FixedWidthInput fixed;
  fixed.file = input.name;
  fixed.samplerate = input.options.samplerate;
  if (format == InputFormat::Capture) {
    // Our format has its lines at fixed places, so an input that asks for lines is left to
    // read_input.
    if (input.options.lines.scl || input.options.lines.sda) return std::nullopt;
    fixed.lines = {capture::Channel{0, "SCL"}, capture::Channel{1, "SDA"}};
  } else {
    try {
      fixed.lines = capture::raw_lines(input.options);
    } catch (const capture::SettingError&) {
      return std::nullopt;
    }
    fixed.ours = false;
    fixed.unitsize = input.options.unitsize;
  }
  capture::note_default(input, format, fixed.noted);
  // The length is taken before the pointer is moved away; read() later compares against it to tell
  // a file cut short from one that just ends.
  fixed.bytes = opened->size();
  fixed.opened = std::move(opened);
  return fixed;
}

// The reader keeps a reference to `input`, which must outlive it.
std::unique_ptr<SliceReader> open_slices(const FixedWidthInput& input, std::size_t most_samples) {
  return std::make_unique<FileSlices>(input, most_samples);
}

}  // namespace i2c::analysis
