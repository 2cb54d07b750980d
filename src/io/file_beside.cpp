/*
 * Makes a uniquely named file in the target's folder and owns it until it is renamed over the
 * target or removed. The usual path is to write through stream(), then close(), then
 * put_in_place(), which refuses a file still open. A path that is not empty means there is still a
 * file to delete, and the interrupt slot covers the same file should the process be ended.
 */
#include "io/file_beside.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "io/file_error.h"
#include "io/input_file.h"
#include "platform/input_files.h"
#include "platform/output_files.h"

namespace i2c::io {

namespace {

// The target's name with `suffix`, its start cut short where both would pass the 255 characters
// a name may have, and never inside a character of several bytes (or a UTF-16 pair).
std::filesystem::path name_within_limit(const std::filesystem::path& name,
                                        const std::filesystem::path& suffix) {
  constexpr std::size_t kLongestName = 255;
  using Unit = std::filesystem::path::value_type;
  std::filesystem::path::string_type kept = name.native();
  // The suffix must itself be within the limit, as the subtraction is unsigned. It is kept whole
  // because it is what makes the name unique.
  const std::size_t room = kLongestName - suffix.native().size();
  if (kept.size() > room) {
    std::size_t cut = room;
    // Tells whether a unit continues a character begun before it. kept[cut] is the first unit
    // dropped, so while it is such a unit the cut moves back: with room for 235 bytes and a
    // three-byte character at 234 to 236, the cut goes from 235 to 234 and the character is
    // dropped whole.
    const auto inside = [](Unit u) {
      const auto v = static_cast<std::uint32_t>(u);
      return sizeof(Unit) == 1 ? (v & 0xC0u) == 0x80u : v >= 0xDC00u && v <= 0xDFFFu;
    };
    while (cut > 0 && inside(kept[cut])) --cut;
    kept.resize(cut);
  }
  return std::filesystem::path(kept + suffix.native());
}

}  // namespace

FileBeside::FileBeside(const std::filesystem::path& target, std::string_view infix,
                       std::string_view kind, bool private_file) {
  // Names no other run is likely to pick: the clock and a count of this process's files.
  static std::atomic<unsigned> counter{0};
  const auto stamp = static_cast<unsigned long long>(
      std::filesystem::file_time_type::clock::now().time_since_epoch().count());
  std::string error;
  // The stamp stays the same for all attempts; the counter moves on at each, so a name already
  // taken is not tried again. After 16 failures the last error is the one reported.
  for (unsigned attempt = 0; attempt < 16 && stream_ == nullptr; ++attempt) {
    const std::filesystem::path suffix = std::string(infix) +
                                         std::to_string(stamp % 1000000007ull) + "-" +
                                         std::to_string(counter.fetch_add(1));
    path_ = target.parent_path() / name_within_limit(target.filename(), suffix);
    stream_ = platform::create_new_file(path_, error, private_file);
  }
  if (stream_ == nullptr) {
    path_.clear();
    throw FileError(name_text(target), "",
                    "cannot create " + std::string(kind) + " beside it: " + error);
  }
  interrupt_slot_ = platform::remove_on_interrupt(path_);
}

bool FileBeside::close(bool durable) {
  if (stream_ == nullptr) return true;
  // fflush hands the library's buffer to the system before the sync can put it on the disk, and
  // ferror catches a write that failed earlier and went unnoticed. The first failure skips the
  // rest.
  const bool flushed = std::fflush(stream_) == 0 && std::ferror(stream_) == 0 &&
                       (!durable || platform::sync_to_disk(stream_));
  const int flush_errno = errno;
  // The stream is closed even after a failed flush. As fclose may change errno, the flush's value
  // is put back below, so the caller reads the first cause.
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!flushed) errno = flush_errno;
  return flushed && closed;
}

bool FileBeside::reopen_for_reading() {
  if (stream_ != nullptr || path_.empty()) return false;
  std::string error;
  stream_ = platform::open_for_reading(path_, false, error);
  return stream_ != nullptr;
}

std::shared_ptr<InputFile> FileBeside::open_as_input() const {
  return std::make_shared<InputFile>(path_);
}

bool FileBeside::put_in_place(const std::filesystem::path& target, std::string& error) {
  if (stream_ != nullptr || path_.empty()) {
    error = "the file is not closed";
    return false;
  }
  // When the rename fails, the path and the slot are left as they were, so the destructor still
  // removes the file.
  if (!platform::replace_file(path_, target, error)) return false;
  // The file now bears the target's name; without a path, remove() in the destructor deletes
  // nothing.
  path_.clear();
  platform::keep_on_interrupt(interrupt_slot_);
  interrupt_slot_ = -1;
  return true;
}

bool FileBeside::keep_as_it_is(const std::filesystem::path& original) {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (path_.empty()) return false;
  std::error_code error;
  // Its name is kept, and removed with it should the process be ended.
  std::filesystem::remove(path_, error);
  // A hard link cannot be made over an existing name, which is why the file was removed just
  // before.
  std::filesystem::create_hard_link(original, path_, error);
  if (!error) return true;
  return std::filesystem::copy_file(original, path_,
                                    std::filesystem::copy_options::overwrite_existing, error) &&
         !error;
}

// May be called again, as the destructor does: the first call clears the stream and the path. The
// stream is closed before the deletion, since Windows normally refuses to delete a file that is
// open.
void FileBeside::remove() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    path_.clear();
  }
  platform::keep_on_interrupt(interrupt_slot_);
  interrupt_slot_ = -1;
}

}  // namespace i2c::io
