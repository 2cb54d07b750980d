/*
 * Works in two phases: writes go through the scratch file's stream, then read_back makes one or
 * more passes over it in pieces of at most 64 KiB. The first pass switches phase by closing and
 * reopening the file, and from then on reading_ makes write throw; later passes only rewind.
 */
#include "io/temporary_file.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "io/file_error.h"
#include "io/input_file.h"

namespace i2c::io {

TemporaryFile::TemporaryFile(const std::filesystem::path& beside)
    : beside_(beside), file_(beside, ".scratch-", "a scratch file") {}

void TemporaryFile::fail(const char* what) {
  throw FileError(name_text(beside_), "",
                  std::string(what) + " its scratch file: " + std::strerror(errno));
}

void TemporaryFile::write(std::string_view bytes) {
  if (file_.stream() == nullptr || reading_) fail("cannot write");
  if (!bytes.empty() &&
      std::fwrite(bytes.data(), 1, bytes.size(), file_.stream()) != bytes.size()) {
    fail("cannot write");
  }
}

void TemporaryFile::read_back(const std::function<void(std::string_view)>& sink) {
  if (file_.stream() == nullptr) fail("cannot read");
  if (reading_) {
    std::rewind(file_.stream());
  } else {
    // Closing first brings bytes still in the stream's buffer to the file, and a failure to store
    // them shows before any piece reaches the sink.
    if (!file_.close()) fail("cannot write");
    if (!file_.reopen_for_reading()) fail("cannot read");
    reading_ = true;
  }
  std::FILE* const stream = file_.stream();
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  const auto buffer = std::make_unique<char[]>(kPiece);
  for (;;) {
    const std::size_t got = std::fread(buffer.get(), 1, kPiece, stream);
    if (got != 0) sink(std::string_view(buffer.get(), got));
    // A short count means the end or an error, which ferror tells apart below. A file of exactly
    // 65536 bytes takes a second read, which gets 0 bytes and ends the loop without calling the
    // sink.
    if (got < kPiece) break;
  }
  if (std::ferror(stream) != 0) fail("cannot read");
}

}  // namespace i2c::io
