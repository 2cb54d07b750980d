/*
 * Settles an input's format, opens it and drives the reader that the format table holds for it.
 * CaptureInput keeps its open file in a record shared with its copies, so recognition, reading and
 * the notes made afterwards look at one open file. A caller gets the format from format_of_input
 * and hands it to read_input, which runs the reader through a CaptureWriter into the sink and
 * calls note_default last.
 */
#include "capture/capture_input.h"

#include <algorithm>
#include <string>

#include "io/file_error.h"
#include "io/input_file.h"
#include "io/standard_input.h"

namespace i2c::capture {

io::InputFile& Source::opened() const {
  // open_input returns null for a folder, so a null file here is reported as one.
  if (file == nullptr) throw io::FileError(io::name_text(name), "", "is a folder, not a file");
  return *file;
}

std::string Source::text() const {
  return file != nullptr ? file->name() : io::name_text(name);
}

// The flag `done` is kept apart from `file` because null is a valid result, and it is set last, so
// that an open that throws is tried again at the next call. A changed name replaces the record
// instead of clearing it, which leaves the other copies their file.
std::shared_ptr<io::InputFile> CaptureInput::shared_file() const {
  // A copy given another name opens that one, on its own.
  if (opened_->done && opened_->name != name) opened_ = std::make_shared<Opened>();
  if (!opened_->done) {
    opened_->file = open_input(name);
    opened_->name = name;
    opened_->done = true;
  }
  return opened_->file;
}

ReadSummary read_named(ReaderFunction reader, const std::filesystem::path& name,
                       const ReadOptions& options, CaptureWriter& out,
                       const ReadProgress& progress) {
  // Source holds a bare pointer; this local keeps the file open until the reader returns.
  const std::shared_ptr<io::InputFile> file = open_input(name);
  return reader(Source{name, file.get()}, options, out, progress);
}

InputFormat format_of_input(const CaptureInput& input) {
  if (input.format) return *input.format;
  if (const auto format = recognised_format(input.name, input.file())) return *format;
  return InputFormat::Capture;
}

void note_default(const CaptureInput& input, InputFormat format, InputRead& read) {
  io::InputFile* file = input.file();
  read.by_default = !input.format && format == InputFormat::Capture && file != nullptr &&
                    !recognised_format(input.name, file);
  if (!read.by_default) return;
  // Printable ASCII, tabs and line ends: a capture of ours has zeros in its high bytes.
  const std::string_view head = file->head(64);
  // Fewer than 16 bytes are too few to judge and leave `text` false. A word 3 of ours is the bytes
  // 03 00, and either one fails the test.
  read.text = head.size() >= 16 && std::all_of(head.begin(), head.end(), [](char c) {
                const auto u = static_cast<unsigned char>(c);
                return (u >= 0x20 && u < 0x7f) || u == '\n' || u == '\r' || u == '\t';
              });
}

InputRead read_input(const CaptureInput& input, InputFormat format, WordSink& sink,
                     const ReadProgress& progress) {
  const Format& f = format_of(format);
  const std::shared_ptr<io::InputFile> file = input.shared_file();
  if (file != nullptr) {
    if (file->is_stream() && !f.streams) {
      // Sigrok and SaleaeBinary are the table's only rows without streaming, so what is refused
      // here is the Saleae folder; another such format would need its own message.
      if (format != InputFormat::Sigrok) {
        throw io::FileError(file->name(), "",
                            "a " + std::string(f.name) +
                                " export is a folder of files, which a pipe cannot carry; give "
                                "the folder's name");
      }
      file->spool("a session must be read out of order");
    }
    file->restart();
  }
  const bool live = file != nullptr && file->is_stream();

  CaptureWriter writer(sink);
  InputRead read;
  read.format = format;
  const Source source{input.name, file.get()};
  if (live) {
    // What has arrived is decoded before the next read waits for more.
    read.summary =
        f.read(source, input.options, writer, [&](std::uint64_t done, std::uint64_t total) {
          // The sink gets the words before the caller hears of the progress they belong to.
          writer.finish();
          if (progress) progress(done, total);
        });
  } else {
    read.summary = f.read(source, input.options, writer, progress);
  }
  // The last block is usually part full and still held; without this the sink would miss the tail.
  writer.finish();
  read.samples = writer.samples();
  note_default(input, format, read);
  return read;
}

}  // namespace i2c::capture
