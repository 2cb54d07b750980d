#include "io/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "io/file_error.h"
#include "platform/output_files.h"

namespace i2c::io {
namespace {

std::filesystem::path temporary_beside(const std::filesystem::path& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = static_cast<unsigned long long>(
      std::filesystem::file_time_type::clock::now().time_since_epoch().count());
  std::filesystem::path name = target.filename();
  name += ".part-" + std::to_string(stamp % 1000000007ull) + "-" +
          std::to_string(counter.fetch_add(1) + attempt);
  return target.parent_path() / name;
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target)) {
  if (target_.empty()) throw RequestError("the output file name is empty");
  std::string error;
  for (unsigned attempt = 0; attempt < 16 && stream_ == nullptr; ++attempt) {
    temporary_ = temporary_beside(target_, attempt);
    stream_ = platform::create_new_file(temporary_, error);
  }
  if (stream_ == nullptr) {
    throw FileError(target_.string(), "", "cannot create a file beside it: " + error);
  }
  interrupt_slot_ = platform::remove_on_interrupt(temporary_);
}

OutputFile::~OutputFile() {
  discard();
}

void OutputFile::discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    temporary_.clear();
  }
  platform::keep_on_interrupt(interrupt_slot_);
  interrupt_slot_ = -1;
}

void OutputFile::fail(const std::string& what) {
  discard();
  throw FileError(target_.string(), "", what);
}

void OutputFile::write(const void* bytes, std::size_t count) {
  if (stream_ == nullptr) fail("the file is already closed");
  if (count != 0 && std::fwrite(bytes, 1, count, stream_) != count) {
    fail(std::string("cannot write: ") + std::strerror(errno));
  }
}

void OutputFile::commit() {
  if (stream_ == nullptr) fail("the file is already closed");
  const bool flushed = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  const int flush_errno = errno;
  const bool closed = std::fclose(stream_) == 0;
  const int close_errno = errno;
  stream_ = nullptr;
  if (!flushed) fail(std::string("cannot write: ") + std::strerror(flush_errno));
  if (!closed) fail(std::string("cannot write: ") + std::strerror(close_errno));
  std::string error;
  if (!platform::replace_file(temporary_, target_, error)) {
    fail("cannot put the finished file in place: " + error);
  }
  temporary_.clear();
  platform::keep_on_interrupt(interrupt_slot_);
  interrupt_slot_ = -1;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  const bool same = std::filesystem::equivalent(a, b, error);
  return !error && same;
}

}  // namespace i2c::io
