/*
 * Opens an input once and reads it in one of two ways. A regular file is read by offset, within
 * the size found at the open; anything else goes through arriving_, front to back. read() and
 * head() choose by whether arriving_ is set, and positioned_ is its opposite. spool() turns the
 * second kind into the first by copying the stream to a temporary file.
 */
#include "io/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "io/file_error.h"
#include "io/inputs_read.h"
#include "io/standard_input.h"
#include "platform/input_files.h"
#include "platform/positional_read.h"

namespace i2c::io {

std::string cut_short_text(std::uint64_t size) {
  return "the file ends here, short of the " + std::to_string(size) +
         " bytes it had when it was opened (cut short while it was read?)";
}

std::string name_text(const std::filesystem::path& file) {
  const std::u8string text = file.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path path_of(std::string_view utf8) {
  try {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
  } catch (const std::filesystem::filesystem_error&) {
    return std::filesystem::path(
        std::string(utf8));  // not UTF-8: the bytes as the system reads them
  }
}

InputFile::InputFile(const std::filesystem::path& file, std::string_view kind, Access access)
    : name_(name_text(file)) {
  // stream_ stays null here, so the destructor does not close the process's standard input.
  if (io::is_standard_input(file)) {
    name_ = kStandardInputText;
    arriving_ = &StandardInput::get();
    standard_input_ = true;
    identity_ = platform::identity_of(stdin);
    return;
  }
  std::string why;
  stream_ = platform::open_for_reading(file, access == Access::Update, why);
  if (stream_ == nullptr) {
    std::error_code error;
    // Asked only after a failed open, to give a clearer message; with an error code passed in, the
    // question itself does not throw.
    if (std::filesystem::is_directory(file, error)) {
      throw FileError(name_, "", "is a folder, not " + std::string(kind));
    }
    throw FileError(name_, "", "cannot open: " + why);
  }
  const platform::OpenedFile opened = platform::describe(stream_);
  // Some systems open a folder for reading without complaint. The stream is closed by hand because
  // the destructor does not run when a constructor throws.
  if (opened.folder) {
    std::fclose(stream_);
    stream_ = nullptr;
    throw FileError(name_, "", "is a folder, not " + std::string(kind));
  }
  identity_ = platform::identity_of(stream_);
  note_input(stream_, name_);
  if (opened.regular) {
    open_positioned(stream_, opened.size);
    return;
  }
  own_stream_ = std::make_unique<ArrivingStream>(stream_, name_);
  arriving_ = own_stream_.get();
}

InputFile::~InputFile() {
  // This body runs before the members are destroyed, so the stream on a spooled copy is closed
  // before spooled_ deletes that file.
  if (stream_ != nullptr) std::fclose(stream_);
}

void InputFile::open_positioned(std::FILE* stream, std::uint64_t size) {
  stream_ = stream;
  size_ = size;
  positioned_ = true;
  arriving_ = nullptr;
}

std::string_view InputFile::head(std::size_t count) {
  if (arriving_ != nullptr) return arriving_->head(count);
  // Reads only when more is asked for than is held and the file has more: head(16) of a 10-byte
  // file reads 10 bytes, and asking again reads nothing. read_at() leaves offset_ alone, so read()
  // still starts with these bytes. The view returned points into head_, and a later, longer
  // request may invalidate it.
  if (head_.size() < count && head_.size() < size_) {
    head_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(count, size_)));
    head_.resize(read_at(0, head_.data(), head_.size()));
  }
  return std::string_view(head_).substr(0, count);
}

void InputFile::restart() {
  if (arriving_ != nullptr && !arriving_->restart()) {
    throw FileError(name_, "", "a stream is read once, and this one has been read already");
  }
  offset_ = 0;
}

std::size_t InputFile::read(void* to, std::size_t count) {
  if (arriving_ != nullptr) {
    const std::size_t got = arriving_->read(to, count);
    offset_ += got;
    return got;
  }
  const Placed got = read_some_at(offset_, to, count);
  if (!got.error.empty()) {
    throw FileError(name_, at_byte(offset_ + got.bytes), "read failed: " + got.error);
  }
  offset_ += got.bytes;
  // A file another program cuts short while it is read ends early: said, not taken for its end.
  // Every byte before that place has been given first.
  if (got.bytes == 0 && count != 0 && offset_ < size_) {
    // A file opened at 100 bytes and cut to 60 gives bytes 0 to 59, then the read at offset 60
    // brings nothing and throws.
    throw FileError(name_, at_byte(offset_), cut_short_text(size_));
  }
  return got.bytes;
}

InputFile::Placed InputFile::read_some_at(std::uint64_t offset, void* to, std::size_t count) const {
  Placed placed;
  // A stream, or an offset at or past the end, gives no bytes and no error, which read() takes as
  // the end.
  if (!positioned_ || offset >= size_) return placed;
  // Taking the rest as size_ - offset cannot overflow as offset + count could. Of 100 bytes, 20
  // asked for at 90 become 10, and bytes added to the file after the open are not read.
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
  const platform::PlacedRead r =
      platform::read_some_at(stream_, offset, static_cast<unsigned char*>(to), n);
  placed.bytes = r.bytes;
  if (r.error != 0) placed.error = platform::read_error_text(r);
  return placed;
}

std::size_t InputFile::read_at(std::uint64_t offset, void* to, std::size_t count) const {
  if (!positioned_ || offset >= size_) return 0;
  // The same limit as in read_some_at(), worked out here too so that a short result can be told
  // from the normal end: fewer than n bytes means the file has shrunk.
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
  const Placed got = read_some_at(offset, to, n);
  if (!got.error.empty()) {
    throw FileError(name_, at_byte(offset + got.bytes), "read failed: " + got.error);
  }
  if (got.bytes != n) {
    throw FileError(name_, at_byte(offset + got.bytes), cut_short_text(size_));
  }
  return n;
}

void InputFile::spool(std::string_view why) {
  if (positioned_) return;
  std::filesystem::path folder;
  try {
    folder = std::filesystem::temp_directory_path();
  } catch (const std::filesystem::filesystem_error& e) {
    // The error names no folder: the variable that chose it does.
    std::string named = "the temporary folder";
    // The first of these that is set is named with its value; when none is, the general words
    // stay.
    for (const char* variable : {"TMPDIR", "TMP", "TEMP"}) {
      if (const char* value = std::getenv(variable)) {
        named = std::string(variable) + "=" + value;
        break;
      }
    }
    throw FileError(name_, "",
                    std::string(why) + ", so it is copied to the temporary folder first, and " +
                        named + " will not do: " + e.code().message());
  }
  // A copy of what came through a pipe is its owner's only.
  FileBeside& copy =
      spooled_.emplace(folder / "i2c-capture-input", ".spool-", "a copy of " + name_, true);
  // Always throws, so the steps below go on only after success. The path is taken before the
  // reset, which deletes the partial copy and leaves the reference `copy` dangling.
  const auto fail = [&](const std::string& what) {
    const std::string where = name_text(copy.path());
    spooled_.reset();
    throw FileError(name_, "",
                    std::string(why) + ", so it is copied to " + where + " first, and that copy " +
                        "failed: " + what);
  };
  constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kPieceBytes]);
  // Brings back the bytes head() has looked at, so the copy begins with the first byte; a stream
  // that cannot go back throws here.
  restart();
  while (const std::size_t got = read(buffer.get(), kPieceBytes)) {
    if (std::fwrite(buffer.get(), 1, got, copy.stream()) != got) fail(std::strerror(errno));
  }
  // Closing writes out what is still buffered, so it must come before the copy is opened and its
  // size taken.
  if (!copy.close()) fail(std::strerror(errno));
  std::string error;
  std::FILE* stream = platform::open_for_reading(copy.path(), false, error);
  if (stream == nullptr) fail(error);
  const platform::OpenedFile opened = platform::describe(stream);
  // From here the copy takes the stream's place. For standard input both members are empty, and
  // open_positioned() merely lets go of the shared stream.
  if (stream_ != nullptr) std::fclose(stream_);
  own_stream_.reset();
  open_positioned(stream, opened.size);
  // Copying moved the offset to the end; reading starts over on the copy.
  offset_ = 0;
}

}  // namespace i2c::io
