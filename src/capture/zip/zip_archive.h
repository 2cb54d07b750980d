// A zip archive's directory, read from its end, and its file read at any offset.
//
// Read: the end of central directory record (found behind a comment of any length), its zip64
// record and locator, and every central directory entry with its zip64 extra field (sizes and
// the local header's offset beyond 4 GiB). Members are then read by ZipMemberReader.
// Refused, with the file and the byte where it goes wrong: no end record, archives split over
// several disks, a directory or local header that lies outside the file or overlaps the
// directory, an entry cut short, a zip64 field that the entry needs and lacks, two members of one
// name (the reader could not tell which one is meant), members whose bytes overlap (one deflated
// stretch read as many members), and a deflated member said to be larger than its deflated bytes
// can hold: so what an archive's members give is bounded by its own size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/input_file.h"

namespace i2c::capture {

struct ZipMember {
  std::string name;
  std::uint16_t flags = 0;   // general purpose bits: 0 encrypted, 3 sizes in a data descriptor
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;           // once inflated
  std::uint64_t header_offset = 0;  // of its local header in the file
};

class ZipArchive {
 public:
  // Which members to keep, by name; the others are checked as they are read, then forgotten, so
  // that a directory of millions of entries takes no memory for them.
  using Wanted = std::function<bool(std::string_view name)>;

  // Reads the archive through `file`, which must be positioned (a regular file, or a stream
  // spooled to one). Throws an io::FileError naming the file when its directory will not do.
  // Every member is kept when `wanted` is empty.
  explicit ZipArchive(io::InputFile& file, Wanted wanted = {});
  // Opens `file` first; throws when it cannot be opened.
  explicit ZipArchive(const std::filesystem::path& file, Wanted wanted = {});
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive();

  const std::string& name() const { return name_; }

  // In the directory's order.
  const std::vector<ZipMember>& members() const { return members_; }
  // nullptr when there is no member of that name.
  const ZipMember* find(std::string_view member) const;

  // Reads the directory again, keeping only the members `wanted` names. Pointers to members
  // found before are no longer valid.
  void keep_only(const Wanted& wanted);

  // Where the central directory starts: every member's data lies before it.
  std::uint64_t directory_offset() const { return directory_offset_; }

  // Reads `count` bytes at `offset`; throws naming `place` (or the byte) when the file has fewer.
  void read_at(std::uint64_t offset, void* to, std::size_t count, const std::string& place);

 private:
  void read_directory();
  void read_entries(const Wanted& wanted);
  void index_names();
  void check_extents() const;

  void open(const Wanted& wanted);

  std::unique_ptr<io::InputFile> own_;  // when opened here
  io::InputFile& file_;
  std::string name_;
  std::uint64_t size_ = 0;
  std::uint64_t directory_offset_ = 0;
  std::uint64_t directory_size_ = 0;
  std::uint64_t entries_ = 0;  // as the end record says
  std::vector<ZipMember> members_;
  std::vector<std::uint32_t> by_name_;  // indices of members_, sorted by name
};

}  // namespace i2c::capture
