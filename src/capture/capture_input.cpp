#include "capture/capture_input.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "io/file_beside.h"
#include "io/file_error.h"
#include "io/input_file.h"
#include "io/standard_input.h"

namespace i2c::capture {
namespace {

// Standard input copied to a file of its own in the temporary folder, for a format that must be
// read out of order. Removed when done, or when the run is interrupted.
class SpooledInput {
 public:
  SpooledInput()
      : file_(temporary_folder() / "i2c-capture-input", ".spool-", "a copy of standard input",
              true) {
    io::InputFile in{std::string(io::kStandardInputName)};
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kPieceBytes]);
    while (const std::size_t got = in.read(buffer.get(), kPieceBytes)) {
      if (std::fwrite(buffer.get(), 1, got, file_.stream()) != got) fail();
    }
    if (!file_.close()) fail();
  }
  const std::filesystem::path& path() const { return file_.path(); }

 private:
  static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

  static std::filesystem::path temporary_folder() {
    try {
      return std::filesystem::temp_directory_path();
    } catch (const std::filesystem::filesystem_error& e) {
      // The error names no folder: the variable that chose it does.
      std::string folder = "the temporary folder";
      for (const char* variable : {"TMPDIR", "TMP", "TEMP"}) {
        if (const char* value = std::getenv(variable)) {
          folder = std::string(variable) + "=" + value;
          break;
        }
      }
      throw io::FileError(std::string(io::kStandardInputText), "",
                          "a session must be read out of order, so it is copied to the "
                          "temporary folder first, and " +
                              folder + " will not do: " + e.code().message());
    }
  }

  [[noreturn]] void fail() {
    const std::string why = std::strerror(errno);
    const std::string where = file_.path().string();
    file_.remove();
    throw io::FileError(std::string(io::kStandardInputText), "",
                        "a session must be read out of order, so it is copied to " + where +
                            " first, and that copy failed: " + why);
  }

  io::FileBeside file_;
};

}  // namespace

InputFormat format_of_input(const CaptureInput& input) {
  if (input.format) return *input.format;
  if (const auto format = recognised_format(input.name)) return *format;
  return InputFormat::Capture;
}

InputRead read_input(const CaptureInput& input, InputFormat format, WordSink& sink,
                     const ReadProgress& progress) {
  const Format& f = format_of(format);
  const bool from_pipe = io::is_standard_input(input.name);
  std::optional<SpooledInput> spooled;
  std::filesystem::path name = input.name;
  if (from_pipe && !f.streams) {
    if (format != InputFormat::Sigrok) {
      throw io::FileError(std::string(io::kStandardInputText), "",
                          "a " + std::string(f.name) +
                              " export is a folder of files, which a pipe cannot carry; give "
                              "the folder's name");
    }
    spooled.emplace();
    name = spooled->path();
  }

  CaptureWriter writer(sink);
  InputRead read;
  read.format = format;
  if (from_pipe && !spooled) {
    // Live: what has arrived is decoded before the next read waits for more.
    read.summary =
        f.read(name, input.options, writer, [&](std::uint64_t done, std::uint64_t total) {
          writer.finish();
          if (progress) progress(done, total);
        });
  } else {
    try {
      read.summary = f.read(name, input.options, writer, progress);
    } catch (const io::FileError& e) {
      // The copy is ours: the user gave standard input.
      if (!spooled || e.file() != name.string()) throw;
      throw io::FileError(std::string(io::kStandardInputText), e.place(), e.problem());
    }
  }
  writer.finish();
  read.samples = writer.samples();
  return read;
}

}  // namespace i2c::capture
