// One way to open the input of every subcommand: any format of the table, a file, a folder or
// standard input ("-"), read streaming into a WordSink (our capture file, or the decoder). The
// words are those `convert` writes, so a subcommand run on an input gives what it gives on the
// capture converted from it, sample indices included.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "capture/formats.h"
#include "capture/readers.h"
#include "capture/word_sink.h"

namespace i2c::capture {

struct CaptureInput {
  std::filesystem::path name;         // a file, a folder of Saleae files, or "-"
  std::optional<InputFormat> format;  // as given; else recognised, else our own capture
  ReadOptions options;

  // The input opened, at the first call, once: every look at it and every read of it, by this
  // input and by its copies (of the same name), goes through that open file. Null for a folder.
  // Throws an io::FileError when there is no such file or it cannot be opened.
  io::InputFile* file() const { return shared_file().get(); }
  std::shared_ptr<io::InputFile> shared_file() const;

 private:
  struct Opened {
    bool done = false;
    std::filesystem::path name;
    std::shared_ptr<io::InputFile> file;
  };
  mutable std::shared_ptr<Opened> opened_ = std::make_shared<Opened>();
};

struct InputRead {
  InputFormat format = InputFormat::Capture;
  ReadSummary summary;
  std::uint64_t samples = 0;
  // Read as a capture of ours only because no other format was given or recognised; and then
  // whether its first bytes are text, which no capture of ours begins with.
  bool by_default = false;
  bool text = false;
};

// Sets `read`'s by_default and text for the input read in `format`.
void note_default(const CaptureInput& input, InputFormat format, InputRead& read);

// The format given, or recognised, or else ours.
InputFormat format_of_input(const CaptureInput& input);

// Reads the input in `format` into `sink`, streaming, from its first byte. From a stream (standard
// input, a pipe or FIFO by name, a device), the words read so far go to the sink after every piece
// that arrives, so a live capture is decoded as it comes; a session (.sr, a zip archive, which
// cannot be read front to back) is first copied to a temporary file, removed when the input goes;
// a Saleae binary export, a folder of files, is refused. A stream is read once.
InputRead read_input(const CaptureInput& input, InputFormat format, WordSink& sink,
                     const ReadProgress& progress);

}  // namespace i2c::capture
