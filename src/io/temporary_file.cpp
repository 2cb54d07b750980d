#include "io/temporary_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "io/file_error.h"
#include "platform/output_files.h"

namespace i2c::io {

TemporaryFile::TemporaryFile(const std::filesystem::path& beside) : beside_(beside) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = static_cast<unsigned long long>(
      std::filesystem::file_time_type::clock::now().time_since_epoch().count());
  std::string error;
  for (unsigned attempt = 0; attempt < 16 && stream_ == nullptr; ++attempt) {
    std::filesystem::path name = beside_.filename();
    name += ".scratch-" + std::to_string(stamp % 1000000007ull) + "-" +
            std::to_string(counter.fetch_add(1));
    path_ = beside_.parent_path() / name;
    stream_ = platform::create_new_file(path_, error);
  }
  if (stream_ == nullptr) {
    path_.clear();
    throw FileError(beside_.string(), "", "cannot create a scratch file beside it: " + error);
  }
  interrupt_slot_ = platform::remove_on_interrupt(path_);
}

TemporaryFile::~TemporaryFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (!path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  platform::keep_on_interrupt(interrupt_slot_);
}

void TemporaryFile::fail(const char* what) {
  throw FileError(beside_.string(), "",
                  std::string(what) + " its scratch file: " + std::strerror(errno));
}

void TemporaryFile::write(std::string_view bytes) {
  if (stream_ == nullptr || reading_) fail("cannot write");
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
    fail("cannot write");
  }
}

void TemporaryFile::read_back(const std::function<void(std::string_view)>& sink) {
  if (stream_ == nullptr) fail("cannot read");
  if (reading_) {
    std::rewind(stream_);
  } else {
    const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    std::fclose(stream_);
    stream_ = nullptr;
    if (!written) fail("cannot write");
    stream_ = std::fopen(path_.string().c_str(), "rb");
    if (stream_ == nullptr) fail("cannot read");
    reading_ = true;
  }
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  const auto buffer = std::make_unique<char[]>(kPiece);
  for (;;) {
    const std::size_t got = std::fread(buffer.get(), 1, kPiece, stream_);
    if (got != 0) sink(std::string_view(buffer.get(), got));
    if (got < kPiece) break;
  }
  if (std::ferror(stream_) != 0) fail("cannot read");
}

}  // namespace i2c::io
