#include "io/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "io/file_error.h"
#include "io/input_file.h"
#include "io/inputs_read.h"
#include "platform/binary_output.h"
#include "platform/output_files.h"

namespace i2c::io {
namespace {

// Where writing `target` lands: symbolic links followed, a dangling one to the file it names.
std::filesystem::path followed(const std::filesystem::path& target) {
  std::filesystem::path place = target;
  std::error_code error;
  for (int hop = 0; hop < 40 && std::filesystem::is_symlink(place, error); ++hop) {
    const std::filesystem::path to = std::filesystem::read_symlink(place, error);
    if (error) break;
    place = to.is_absolute() ? to : place.parent_path() / to;
  }
  return place;
}

// A name of `place` that no other spelling shares: made absolute, then "." and ".." and the links
// of the part that exists resolved.
std::filesystem::path plain_spelling(const std::filesystem::path& place) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(followed(place), error);
  if (error) return place.lexically_normal();
  std::filesystem::path plain = std::filesystem::weakly_canonical(full, error);
  return error ? full.lexically_normal() : plain;
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target)) {
  if (target_.empty()) throw RequestError("the output file name is empty");
  refuse_input_as_output(target_);
  if (is_standard_output()) {
    platform::set_binary_mode(stdout);
    in_place_ = stdout;
    return;
  }
  // What stands there as the system resolves the name: /dev/stdout leads through
  // /proc/self/fd/1 to a pipe that no path names.
  std::error_code error;
  const auto status = std::filesystem::status(target_, error);
  const bool exists = !error && std::filesystem::exists(status);
  // Checked here, before anything is written, so that of outputs written together none is
  // replaced when one could not be.
  if (std::filesystem::is_directory(status) || !target_.has_filename()) {
    throw FileError(name_text(target_), "", "is a folder; name a file to write");
  }
  if (exists && !std::filesystem::is_regular_file(status) &&
      !std::filesystem::is_directory(status)) {
    std::string why;
    in_place_ = platform::open_in_place(target_, why);
    if (in_place_ == nullptr) throw FileError(name_text(target_), "", "cannot open: " + why);
    std::setvbuf(in_place_, nullptr, _IONBF, 0);
    return;
  }
  place_ = followed(target_);
  file_.emplace(place_, ".part-", "a file");
  // Its writers hand it blocks of their own buffers: a second buffer in the C stream would only
  // copy every byte once more.
  std::setvbuf(file_->stream(), nullptr, _IONBF, 0);
  std::string why;
  if (exists && !platform::keep_permissions(place_, file_->stream(), why)) {
    fail("cannot give the new file the permissions of the old: " + why);
  }
}

OutputFile::~OutputFile() {
  if (in_place_ != nullptr && in_place_ != stdout) std::fclose(in_place_);
}

void OutputFile::fail(const std::string& what) {
  file_.reset();
  if (in_place_ != nullptr && in_place_ != stdout) std::fclose(in_place_);
  in_place_ = nullptr;
  failed_ = true;
  throw FileError(name_text(target_), "", what);
}

void OutputFile::write(const void* bytes, std::size_t count) {
  std::FILE* const stream = in_place_ != nullptr ? in_place_ : file_ ? file_->stream() : nullptr;
  if (stream == nullptr || finished_ || failed_) fail("the file is already closed");
  if (count != 0 && std::fwrite(bytes, 1, count, stream) != count) {
    fail(std::string("cannot write: ") + std::strerror(errno));
  }
}

void OutputFile::finish(bool durable) {
  if (failed_) fail("the file could not be written");
  if (finished_) return;
  if (in_place_ != nullptr) {
    const bool clean = std::fflush(in_place_) == 0 && std::ferror(in_place_) == 0;
    const int flush_errno = errno;
    const bool closed = in_place_ == stdout || std::fclose(in_place_) == 0;
    if (in_place_ != stdout) in_place_ = nullptr;
    if (!clean) errno = flush_errno;
    if (!clean || !closed) fail(std::string("cannot write: ") + std::strerror(errno));
  } else if (!file_ || !file_->close(durable)) {
    fail(file_ ? std::string("cannot write: ") + std::strerror(errno)
               : std::string("the file is already closed"));
  }
  finished_ = true;
}

void OutputFile::commit() {
  finish();
  if (!file_) {
    in_place_ = nullptr;
    return;
  }
  // An input may have been opened since this was created.
  try {
    refuse_input_as_output(target_);
  } catch (...) {
    file_.reset();
    failed_ = true;
    throw;
  }
  std::string error;
  if (!file_->put_in_place(place_, error)) {
    fail("cannot put the finished file in place: " + error);
  }
  file_.reset();
}

void OutputFile::commit_together(std::initializer_list<OutputFile*> outputs) {
  std::vector<OutputFile*> files;
  for (OutputFile* f : outputs) {
    if (f != nullptr) files.push_back(f);
  }
  for (OutputFile* f : files) f->finish(true);
  for (OutputFile* f : files) {
    if (!f->file_) continue;
    try {
      refuse_input_as_output(f->target_);  // an input may have been opened since
    } catch (...) {
      for (OutputFile* g : files) {
        g->file_.reset();
        g->failed_ = true;
      }
      throw;
    }
  }
  // What stands at each place now, to be put back; none where nothing stood.
  struct Before {
    bool existed = false;
    std::optional<FileBeside> kept;
  };
  std::vector<Before> before(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const OutputFile& f = *files[i];
    std::error_code error;
    if (!f.file_ || !std::filesystem::is_regular_file(f.place_, error)) continue;
    before[i].existed = true;
    try {
      before[i].kept.emplace(f.place_, ".old-", "a copy of the file");
      if (!before[i].kept->keep_as_it_is(f.place_)) before[i].kept.reset();
    } catch (const FileError&) {
      // No copy: should a later output fail, this one is said to be replaced.
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    try {
      files[i]->commit();
    } catch (const FileError& e) {
      std::string replaced;
      for (std::size_t j = i; j-- > 0;) {
        OutputFile& f = *files[j];
        if (f.place_.empty()) continue;  // written in place, as nothing can be renamed over it
        std::string why;
        std::error_code error;
        const bool undone = before[j].kept       ? before[j].kept->put_in_place(f.place_, why)
                            : !before[j].existed ? std::filesystem::remove(f.place_, error)
                                                 : false;
        if (!undone) replaced += (replaced.empty() ? "" : ", ") + name_text(f.target_);
      }
      for (std::size_t j = i + 1; j < files.size(); ++j) files[j]->file_.reset();
      std::string said = e.problem();
      if (i > 0) {
        said += replaced.empty() ? "; the outputs before it were put back as they were"
                                 : "; already replaced: " + replaced;
      }
      throw FileError(e.file(), e.place(), said);
    }
  }
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  const bool same = std::filesystem::equivalent(a, b, error);
  return !error && same;
}

bool same_place(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a == "-" || b == "-") return a == b;
  return same_file(a, b) || plain_spelling(a) == plain_spelling(b);
}

}  // namespace i2c::io
