// One member of a zip archive, read front to back in pieces of the caller's size.
//
// Read: stored and deflated members, with or without a data descriptor (its sizes and CRC are
// taken from the central directory, which always has them), zip64 sizes. The member's input is
// read in pieces of bounded size, and it is never inflated past the size its directory entry
// gives: a member that would is refused at that byte, so a member declared small cannot fill
// memory or disk. At its end its size and CRC-32 are checked.
// Refused, naming the file, the member and the byte: encrypted members, methods other than
// stored and deflated, a local header that is missing or names another member, data that runs
// into the central directory, deflated data that is corrupt or ends early, a member shorter or
// longer than its entry says, and a CRC that does not match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "capture/zip/zip_archive.h"

namespace i2c::capture {

class ZipMemberReader {
 public:
  // Checks the member's local header; throws an io::FileError when the member cannot be read.
  ZipMemberReader(ZipArchive& archive, const ZipMember& member);
  ZipMemberReader(const ZipMemberReader&) = delete;
  ZipMemberReader& operator=(const ZipMemberReader&) = delete;
  ~ZipMemberReader();

  // Up to `room` bytes of the member, fewer only at its end; 0 once it has ended, its size and
  // CRC checked.
  std::size_t read(unsigned char* to, std::size_t room);

  std::uint64_t offset() const { return done_; }  // bytes of the member given so far

 private:
  std::size_t read_stored(unsigned char* to, std::size_t room);
  std::size_t read_deflated(unsigned char* to, std::size_t room);
  void refill();
  void finish();
  [[noreturn]] void fail(const std::string& what) const;

  struct Inflater;

  ZipArchive& archive_;
  const ZipMember& member_;
  std::uint64_t data_at_ = 0;    // the next input byte in the file
  std::uint64_t data_left_ = 0;  // input bytes not read yet
  std::uint64_t done_ = 0;
  std::uint32_t crc_ = 0;
  bool ended_ = false;
  std::unique_ptr<Inflater> inflater_;
};

}  // namespace i2c::capture
