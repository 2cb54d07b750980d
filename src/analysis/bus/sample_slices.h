// A capture file of fixed-width samples (ours, or raw samples) read in slices at any place, each
// slice's words as read_input would give them to the decoder, so that workers can each read the
// part of the capture they decode. The file is opened once, when it is looked at, and every
// reader reads through that open file, not by its name again: all read the capture that was
// looked at even when another file takes its name meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "capture/capture_input.h"
#include "cores/slice_reader.h"
#include "io/input_file.h"

namespace i2c::analysis {

struct FixedWidthInput {
  std::filesystem::path file;
  std::shared_ptr<const io::InputFile> opened;  // the input as opened; the readers read it
  std::uint64_t bytes = 0;                      // the file's length when it was opened
  unsigned unitsize = 2;                        // bytes per sample
  bool ours = true;            // our capture format: the words as they are; else raw samples
  capture::ChosenLines lines;  // for raw samples, bit numbers
  double samplerate = 0;
  capture::InputRead noted;  // by_default and text, as read_input notes them

  std::uint64_t samples() const { return bytes / unitsize; }
};

// The input as fixed-width samples when it is a regular file of our format, or of raw samples
// with the lines given by valid bit numbers; nothing otherwise (read_input then says what is
// wrong, if anything).
std::optional<FixedWidthInput> fixed_width_input(const capture::CaptureInput& input,
                                                 capture::InputFormat format);

// The samples given (words, count), whether the capture ends or fails right after them, and
// when it fails what read_input would throw.
using SliceRead = cores::SliceWords;

class SliceReader {
 public:
  virtual ~SliceReader() = default;
  // Samples [first, first + count); the words stay valid until the next read.
  virtual SliceRead read(std::uint64_t first, std::size_t count) = 0;
};

// A reader of its own, on the file the input opened, for slices of at most `most_samples` samples;
// throws io::FileError when the input holds no open file, std::bad_alloc when its buffers cannot
// be had. Readers may read at once, each on its thread.
std::unique_ptr<SliceReader> open_slices(const FixedWidthInput& input, std::size_t most_samples);

}  // namespace i2c::analysis
