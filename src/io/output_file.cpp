#include "io/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "io/file_error.h"
#include "platform/binary_output.h"

namespace i2c::io {

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target)) {
  if (target_.empty()) throw RequestError("the output file name is empty");
  if (is_standard_output(target_)) {
    standard_output_ = true;
    target_ = "standard output";
    platform::set_binary_mode(stdout);
    return;
  }
  file_.emplace(target_, ".part-", "a file");
  // Its writers hand it blocks of their own buffers: a second buffer in the C stream would only
  // copy every byte once more.
  std::setvbuf(file_->stream(), nullptr, _IONBF, 0);
}

void OutputFile::fail(const std::string& what) {
  file_.reset();
  throw FileError(target_.string(), "", what);
}

void OutputFile::write(const void* bytes, std::size_t count) {
  if (standard_output_) {
    if (closed_) fail("the file is already closed");
    if (count != 0 && std::fwrite(bytes, 1, count, stdout) != count) {
      fail(std::string("cannot write: ") + std::strerror(errno));
    }
    return;
  }
  if (!file_) fail("the file is already closed");
  if (count != 0 && std::fwrite(bytes, 1, count, file_->stream()) != count) {
    fail(std::string("cannot write: ") + std::strerror(errno));
  }
}

void OutputFile::commit() {
  if (standard_output_) {
    if (closed_) fail("the file is already closed");
    closed_ = true;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      fail(std::string("cannot write: ") + std::strerror(errno));
    }
    return;
  }
  if (!file_) fail("the file is already closed");
  if (!file_->close()) fail(std::string("cannot write: ") + std::strerror(errno));
  std::string error;
  if (!file_->put_in_place(target_, error)) {
    fail("cannot put the finished file in place: " + error);
  }
  file_.reset();
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  const bool same = std::filesystem::equivalent(a, b, error);
  return !error && same;
}

}  // namespace i2c::io
