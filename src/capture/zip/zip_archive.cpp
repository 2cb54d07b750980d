/*
 * Opens a zip archive through the central directory at its end and offers its members by name and
 * its raw bytes by offset; nothing is inflated here. Opening takes the file size, locates the
 * directory, reads its entries, sorts an index of the names and checks that the kept members do
 * not overlap, in that order, since each step relies on what the earlier ones stored. The
 * directory's place and entry count stay in the object, so keep_only can repeat the later steps
 * with another filter. File reads go through read_at, which holds them to the size taken at
 * opening.
 */
#include "capture/zip/zip_archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "capture/zip/zip_fields.h"
#include "io/file_error.h"
#include "io/input_file.h"

namespace i2c::capture {
namespace {

// The record sizes here cover the fixed part alone; an end record's comment, and an entry's name,
// extra field and comment, come on top.
constexpr std::size_t kEndRecord = 22;
constexpr std::size_t kZip64EndRecord = 56;
constexpr std::size_t kZip64Locator = 20;
constexpr std::size_t kEntry = 46;
// The comment's length is a 16-bit field, which bounds how far from the end of the file the end
// record can start.
constexpr std::size_t kMaxComment = 0xffff;
constexpr std::size_t kWindowBytes = std::size_t{1} << 16;
// The most bytes one deflated byte can give: a 258-byte match in two bits, and some slack.
constexpr std::uint64_t kMostInflated = 1032;

std::string member_place(const std::string& member) {
  return "member " + member;
}

// A stretch of the file read front to back through a window of bounded size.
class Window {
 public:
  // `end` is the first byte past the stretch; a refill is never asked to read beyond it.
  Window(ZipArchive& archive, std::uint64_t end) : archive_(archive), end_(end) {}

  // `count` bytes at `offset`, which the caller has checked lie before the end.
  const unsigned char* at(std::uint64_t offset, std::size_t count) {
    // A request that is not wholly inside the window reloads it from the request's own offset, so
    // the result is contiguous. With bytes 0 to 65535 held, 46 bytes at 65530 reload from 65530. A
    // refill replaces the buffer, so a pointer returned earlier must not be used after the next
    // call.
    if (offset < start_ || offset + count > start_ + bytes_.size()) {
      const std::uint64_t room = end_ - offset;
      // A request larger than the usual window widens it, since a name and extra field together
      // can take nearly 128 KiB.
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(room, std::max(count, kWindowBytes)));
      bytes_.resize(n);
      archive_.read_at(offset, bytes_.data(), n, io::at_byte(offset));
      start_ = offset;
    }
    return bytes_.data() + (offset - start_);
  }

 private:
  ZipArchive& archive_;
  std::uint64_t end_;
  std::uint64_t start_ = 0;
  std::vector<unsigned char> bytes_;
};

}  // namespace

// The file is only borrowed here and has to outlive the archive.
ZipArchive::ZipArchive(io::InputFile& file, Wanted wanted) : file_(file), name_(file.name()) {
  open(wanted);
}

// Here the archive owns the file; own_ has to be initialized before file_ and name_, which are
// both taken from it.
ZipArchive::ZipArchive(const std::filesystem::path& file, Wanted wanted)
    : own_(std::make_unique<io::InputFile>(file)), file_(*own_), name_(own_->name()) {
  open(wanted);
}

void ZipArchive::open(const Wanted& wanted) {
  if (!file_.positioned()) {
    throw io::FileError(name_, "", "cannot tell its size: it is not a regular file");
  }
  // Needed before the first read: read_at checks each range against size_.
  size_ = file_.size();
  read_directory();
  read_entries(wanted);
  index_names();
  check_extents();
}

ZipArchive::~ZipArchive() = default;

// Binary search through by_name_, which index_names has sorted by the same byte order. The pointer
// returned points into members_, so a later keep_only makes it invalid.
const ZipMember* ZipArchive::find(std::string_view member) const {
  const auto at = std::lower_bound(
      by_name_.begin(), by_name_.end(), member,
      [&](std::uint32_t i, std::string_view name) { return members_[i].name < name; });
  if (at == by_name_.end() || members_[*at].name != member) return nullptr;
  return &members_[*at];
}

void ZipArchive::read_at(std::uint64_t offset, void* to, std::size_t count,
                         const std::string& place) {
  if (count == 0) return;
  // Comparing with what remains after offset, rather than adding offset and count, keeps huge
  // values from a corrupt archive from wrapping around and passing.
  if (offset > size_ || count > size_ - offset) {
    throw io::FileError(name_, place,
                        "the file ends at byte " + std::to_string(size_) +
                            ", before the bytes that belong here (truncated or corrupt archive)");
  }
  const io::InputFile::Placed got = file_.read_some_at(offset, to, count);
  if (got.bytes != count) {
    // No error, yet short of the size it had when opened: another program cut it short.
    throw io::FileError(name_, io::at_byte(offset + got.bytes),
                        !got.error.empty() ? "read failed: " + got.error
                                           : io::cut_short_text(size_));
  }
}

void ZipArchive::read_directory() {
  // The end record is the last thing in the file but for its comment.
  const std::size_t tail =
      static_cast<std::size_t>(std::min<std::uint64_t>(size_, kEndRecord + kMaxComment));
  std::vector<unsigned char> end(tail);
  read_at(size_ - tail, end.data(), tail, "");
  std::size_t found = tail;
  // Searches backward from the last place where a whole record fits: a 1000-byte file is tried at
  // 978 first, then 977, and so on. For a file under 22 bytes the start is 0 and the body does not
  // run.
  for (std::size_t at = tail >= kEndRecord ? tail - kEndRecord + 1 : 0; at-- > 0;) {
    // The signature's bytes may also turn up inside a comment or in data, so a hit counts only if
    // the comment length it states fits in the bytes that follow.
    if (zip::u32(&end[at]) == zip::kEndSignature &&
        at + kEndRecord + zip::u16(&end[at + 20]) <= tail) {
      found = at;
      break;
    }
  }
  // A file that begins like a zip gets a different message from one that does not, so the user can
  // tell a damaged archive from a wrong file.
  if (found == tail) {
    unsigned char head[4] = {};
    if (size_ >= 4) read_at(0, head, 4, "");
    if (zip::starts_as_zip(head, sizeof head)) {  // zeros when shorter
      throw io::FileError(name_, "",
                          "a zip archive without its directory at the end: the file was cut "
                          "short (truncated) or is corrupt");
    }
    throw io::FileError(name_, "",
                        "cannot read it as a zip archive (a sigrok session is one): it has no "
                        "end of central directory record");
  }
  // Turns the position in the tail into one in the file: with 100000 bytes, the tail starts at
  // 34443, and a record found at 65535 lies at 99978.
  const std::uint64_t end_at = size_ - tail + found;
  const unsigned char* record = &end[found];
  const auto split = [&](std::uint64_t at) {
    return io::FileError(name_, io::at_byte(at),
                         "an archive split over several disks (files); only whole archives "
                         "are read");
  };
  std::uint64_t entries = zip::u16(record + 10);
  std::uint64_t directory_size = zip::u32(record + 12);
  std::uint64_t directory_offset = zip::u32(record + 16);
  // The directory has to end at or before this byte; a zip64 archive moves it forward to its own
  // end record.
  std::uint64_t directory_end_limit = end_at;
  unsigned char locator[kZip64Locator] = {};
  // A zip64 locator, if there is one, lies directly before the end record. A file too short for it
  // leaves the buffer zeroed and takes the plain branch.
  if (end_at >= kZip64Locator) {
    read_at(end_at - kZip64Locator, locator, sizeof locator, io::at_byte(end_at));
  }
  if (end_at >= kZip64Locator && zip::u32(locator) == zip::kZip64LocatorSignature) {
    const std::uint64_t locator_at = end_at - kZip64Locator;
    // The zip64 end record must be on disk 0; a total of 0 or 1 disks passes.
    if (zip::u32(locator + 4) != 0 || zip::u32(locator + 16) > 1) throw split(locator_at);
    const std::uint64_t record64_at = zip::u64(locator + 8);
    // The first test keeps the subtraction in the second from wrapping; together they leave room
    // for the 56 fixed bytes before the locator.
    if (record64_at > locator_at || locator_at - record64_at < kZip64EndRecord) {
      throw io::FileError(name_, io::at_byte(locator_at),
                          "the zip64 locator points to byte " + std::to_string(record64_at) +
                              ", where no zip64 end record fits before it");
    }
    unsigned char record64[kZip64EndRecord];
    read_at(record64_at, record64, sizeof record64, io::at_byte(record64_at));
    if (zip::u32(record64) != zip::kZip64EndSignature) {
      throw io::FileError(name_, io::at_byte(record64_at),
                          "no zip64 end record where its locator points");
    }
    // The two disk numbers must be 0, and the entries on this disk must equal the entries in all.
    if (zip::u32(record64 + 16) != 0 || zip::u32(record64 + 20) != 0 ||
        zip::u64(record64 + 24) != zip::u64(record64 + 32)) {
      throw split(record64_at);
    }
    // Once a locator is found, all three values come from the zip64 record, even where the short
    // fields held usable numbers.
    entries = zip::u64(record64 + 32);
    directory_size = zip::u64(record64 + 40);
    directory_offset = zip::u64(record64 + 48);
    directory_end_limit = record64_at;
  } else {
    if (zip::u16(record + 4) != 0 || zip::u16(record + 6) != 0 ||
        zip::u16(record + 8) != zip::u16(record + 10)) {
      throw split(end_at);
    }
    // All ones in these fields mean that the value is in a zip64 record, so they cannot be used as
    // a size or offset.
    if (directory_size == 0xffffffff || directory_offset == 0xffffffff) {
      throw io::FileError(name_, io::at_byte(end_at),
                          "the end record leaves the directory's place to a zip64 end record, "
                          "and there is none before it");
    }
  }
  // After this check offset plus size cannot wrap and lies within the file, which read_entries
  // relies on when it computes the directory's end.
  if (directory_offset > directory_end_limit ||
      directory_size > directory_end_limit - directory_offset) {
    throw io::FileError(
        name_, io::at_byte(end_at),
        "the central directory is said to take bytes " + std::to_string(directory_offset) + " to " +
            std::to_string(directory_offset + directory_size) + ", past its end record at byte " +
            std::to_string(directory_end_limit) + " (truncated or corrupt archive)");
  }
  directory_offset_ = directory_offset;
  directory_size_ = directory_size;
  entries_ = entries;
}

// Rereads the directory instead of filtering members_, so a member dropped by an earlier filter
// can come back. Pointers from find become invalid, and by_name_ is cleared along with members_
// because it holds indexes into it.
void ZipArchive::keep_only(const Wanted& wanted) {
  members_.clear();
  members_.shrink_to_fit();
  by_name_.clear();
  read_entries(wanted);
  index_names();
  check_extents();
}

// Walks the directory entry by entry and keeps those `wanted` accepts, or all of them when it is
// empty. Each entry is checked before the filter sees it, so a bad entry rejects the archive even
// if nobody wants that member.
void ZipArchive::read_entries(const Wanted& wanted) {
  const std::uint64_t count = entries_;
  const std::uint64_t end = directory_offset_ + directory_size_;
  Window window(*this, end);
  // The stated count is not enough to size memory by: a directory of 4600 bytes has room for at
  // most 100 entries, whatever the end record says. With a filter the number kept is unknown, so
  // nothing is reserved.
  if (!wanted) {
    members_.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(count, directory_size_ / kEntry)));
  }
  std::uint64_t read = 0;  // entries
  std::uint64_t at = directory_offset_;
  while (at < end) {
    if (read == count) {
      throw io::FileError(name_, io::at_byte(at),
                          "the central directory holds more entries than the " +
                              std::to_string(count) + " its end record says");
    }
    // Also meets the window's precondition that the bytes asked for lie before its end.
    if (end - at < kEntry) {
      throw io::FileError(name_, io::at_byte(at),
                          "a central directory entry cut short by the directory's end");
    }
    const unsigned char* e = window.at(at, kEntry);
    if (zip::u32(e) != zip::kEntrySignature) {
      throw io::FileError(
          name_, io::at_byte(at),
          "no central directory entry where entry " + std::to_string(read + 1) + " should start");
    }
    ZipMember m;
    m.flags = zip::u16(e + 8);
    m.method = zip::u16(e + 10);
    m.crc32 = zip::u32(e + 16);
    m.compressed_size = zip::u32(e + 20);
    m.size = zip::u32(e + 24);
    const std::size_t name_length = zip::u16(e + 28);
    const std::size_t extra_length = zip::u16(e + 30);
    const std::size_t comment_length = zip::u16(e + 32);
    std::uint32_t disk = zip::u16(e + 34);
    m.header_offset = zip::u32(e + 42);
    const std::size_t whole = kEntry + name_length + extra_length + comment_length;
    if (end - at < whole) {
      throw io::FileError(name_, io::at_byte(at),
                          "a central directory entry cut short by the directory's end");
    }
    // This call may refill the window and invalidate `e`, so every fixed field has been copied out
    // by now. Name and extra field are fetched together to be contiguous; the entry's comment is
    // only stepped over.
    const unsigned char* names = window.at(at + kEntry, name_length + extra_length);
    m.name.assign(reinterpret_cast<const char*>(names), name_length);
    const std::string place = member_place(m.name);

    // Fields too small for their value hold all ones and give it in the zip64 extra field.
    const bool wide_size = m.size == 0xffffffff;
    const bool wide_compressed = m.compressed_size == 0xffffffff;
    const bool wide_offset = m.header_offset == 0xffffffff;
    const bool wide_disk = disk == 0xffff;
    if (wide_size || wide_compressed || wide_offset || wide_disk) {
      const unsigned char* field = names + name_length;
      const unsigned char* const fields_end = field + extra_length;
      const unsigned char* zip64 = nullptr;
      std::size_t zip64_length = 0;
      // Each extra field is a 2-byte id, a 2-byte length and that many bytes of data. A length
      // that runs past the end stops the search, and the entry is then treated as having no zip64
      // field.
      while (fields_end - field >= 4) {
        const std::size_t length = zip::u16(field + 2);
        if (static_cast<std::size_t>(fields_end - field - 4) < length) break;
        if (zip::u16(field) == 0x0001) {
          zip64 = field + 4;
          zip64_length = length;
          break;
        }
        field += 4 + length;
      }
      if (zip64 == nullptr) {
        throw io::FileError(name_, place,
                            "its directory entry gives its sizes or offset in a zip64 extra "
                            "field, and has none");
      }
      // The zip64 field holds only the values whose short field was all ones, packed in the order
      // of the calls below. If only the offset is wide it sits at byte 0; if the size is wide too,
      // it sits at byte 8. Reordering the calls would read the wrong values.
      std::size_t used = 0;
      const auto take = [&](std::uint64_t& value, std::size_t width, const char* what) {
        // `used` grows only after this test passes, so it stays within zip64_length and the
        // subtraction cannot wrap.
        if (zip64_length - used < width) {
          throw io::FileError(
              name_, place, std::string("its zip64 extra field is too short to hold its ") + what);
        }
        value = width == 8 ? zip::u64(zip64 + used) : zip::u32(zip64 + used);
        used += width;
      };
      if (wide_size) take(m.size, 8, "size");
      if (wide_compressed) take(m.compressed_size, 8, "compressed size");
      if (wide_offset) take(m.header_offset, 8, "local header's offset");
      if (wide_disk) {
        std::uint64_t wide = 0;
        take(wide, 4, "disk number");
        disk = static_cast<std::uint32_t>(wide);
      }
    }
    if (disk != 0) {
      throw io::FileError(name_, place,
                          "lies on disk " + std::to_string(disk) +
                              " of an archive split over several; only whole archives are "
                              "read");
    }
    // The first test guards the subtraction in the second, which asks for room for a whole local
    // header before the directory.
    if (m.header_offset >= directory_offset_ ||
        directory_offset_ - m.header_offset < zip::kLocalHeader) {
      throw io::FileError(
          name_, place,
          "its local header is said to be at byte " + std::to_string(m.header_offset) +
              ", not before the central directory at byte " + std::to_string(directory_offset_));
    }
    // Deflate makes at most 258 bytes of a 2-bit code: more is a lie, whatever the data.
    if (m.method == 8 && m.size / kMostInflated > m.compressed_size + 1) {
      throw io::FileError(name_, place,
                          "its directory entry gives it " + std::to_string(m.size) +
                              " bytes, more than its " + std::to_string(m.compressed_size) +
                              " deflated bytes can hold (corrupt or hostile archive)");
    }
    if (!wanted || wanted(m.name)) members_.push_back(std::move(m));
    ++read;
    // Uses the length worked out above, since `m` may have been moved from by now.
    at += whole;
  }
  // The loop catches too many entries; this catches too few, including an empty directory whose
  // end record promises some.
  if (read != count) {
    throw io::FileError(name_, io::at_byte(end),
                        "the central directory ends after " + std::to_string(read) +
                            " entries; its end record says " + std::to_string(count));
  }
}

// Each member's bytes are its own: a member whose local header starts among another's bytes
// (its header, name or data) would give those bytes a second time.
void ZipArchive::check_extents() const {
  // Sorts indexes rather than the members, because by_name_ refers to members_ by position. Only
  // kept members are compared; those the filter dropped are not in members_.
  std::vector<std::uint32_t> by_place(members_.size());
  for (std::size_t i = 0; i < members_.size(); ++i) by_place[i] = static_cast<std::uint32_t>(i);
  std::sort(by_place.begin(), by_place.end(), [&](std::uint32_t a, std::uint32_t b) {
    return members_[a].header_offset < members_[b].header_offset;
  });
  // Comparing neighbours is enough: if each member starts at or after the end of the one before,
  // the ends rise as well, and no pair further apart can overlap. Touching exactly is allowed.
  for (std::size_t i = 1; i < by_place.size(); ++i) {
    const ZipMember& before = members_[by_place[i - 1]];
    const ZipMember& m = members_[by_place[i]];
    const std::uint64_t before_end =
        before.header_offset + zip::kLocalHeader + before.name.size() + before.compressed_size;
    if (m.header_offset < before_end) {
      throw io::FileError(name_, member_place(m.name),
                          "its bytes, from byte " + std::to_string(m.header_offset) +
                              ", overlap those of member " + before.name + " (bytes " +
                              std::to_string(before.header_offset) + " to " +
                              std::to_string(before_end) +
                              "): members may not share their bytes (corrupt or hostile archive)");
    }
  }
}

// Builds the sorted index that find searches, and so has to run again whenever members_ changes.
// Sorting puts equal names side by side, so comparing each with the one before finds every
// duplicate among the kept members.
void ZipArchive::index_names() {
  by_name_.resize(members_.size());
  for (std::size_t i = 0; i < members_.size(); ++i) by_name_[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(by_name_.begin(), by_name_.end(), [&](std::uint32_t a, std::uint32_t b) {
    return members_[a].name < members_[b].name;
  });
  for (std::size_t i = 1; i < by_name_.size(); ++i) {
    const std::string& n = members_[by_name_[i]].name;
    if (n == members_[by_name_[i - 1]].name) {
      throw io::FileError(name_, member_place(n),
                          "duplicate member: the archive holds two members of this name, and "
                          "which one is meant cannot be told");
    }
  }
}

}  // namespace i2c::capture
