/*
 * Checks a zip member's local header against its directory entry, then hands out its bytes in
 * order, copied or inflated, under a running CRC-32. The constructor finds where the data starts
 * and sets up zlib for a deflated member. A read goes to read_stored or read_deflated, which take
 * input at data_at_ and count it off data_left_, while read() counts the output in done_. A read
 * that yields nothing leads to finish(), so size and CRC are checked only if the caller goes on
 * reading until it gets 0.
 */
#include "capture/zip/zip_member_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "capture/text/text_values.h"
#include "capture/zip/zip_fields.h"
#include "io/file_error.h"

namespace i2c::capture {
namespace {

constexpr std::size_t kInputBytes = std::size_t{1} << 18;
// What zlib's counts (unsigned int) hold on every platform.
constexpr std::size_t kMaxStep = std::size_t{1} << 30;

}  // namespace

// Not copyable because zlib's state points back to the z_stream it was set up with, and two copies
// would free the same state.
struct ZipMemberReader::Inflater {
  z_stream stream{};
  std::unique_ptr<unsigned char[]> input{new unsigned char[kInputBytes]};
  bool ended = false;  // the deflated data's last block is done

  Inflater() = default;
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() { inflateEnd(&stream); }
};

// Keeps references to both arguments, so they must outlive the reader; ZipArchive::keep_only ends
// the life of members found before it.
ZipMemberReader::ZipMemberReader(ZipArchive& archive, const ZipMember& member)
    : archive_(archive), member_(member) {
  const std::string& file = archive.name();
  const std::string place = "member " + member.name;
  if ((member.flags & 0x0001) != 0) {
    throw io::FileError(file, place, "is encrypted; encrypted members are not read");
  }
  if (member.method != 0 && member.method != 8) {
    throw io::FileError(file, place,
                        "is compressed by method " + std::to_string(member.method) +
                            "; only stored (0) and deflated (8) members are read");
  }
  unsigned char header[zip::kLocalHeader];
  archive.read_at(member.header_offset, header, sizeof header, place);
  if (zip::u32(header) != zip::kLocalSignature) {
    throw io::FileError(file, place,
                        "no local header at byte " + std::to_string(member.header_offset) +
                            ", where its directory entry says it starts (corrupt archive)");
  }
  const std::size_t name_length = zip::u16(header + 26);
  const std::size_t extra_length = zip::u16(header + 28);
  std::vector<char> name(name_length);
  archive.read_at(member.header_offset + zip::kLocalHeader, name.data(), name.size(), place);
  if (std::string_view(name.data(), name.size()) != member.name) {
    throw io::FileError(file, place,
                        "its local header at byte " + std::to_string(member.header_offset) +
                            " names another member, \"" + std::string(name.data(), name.size()) +
                            "\" (corrupt archive)");
  }
  // Both lengths come from the local header, since its extra field may differ in length from the
  // directory entry's. With the header at byte 100, a 5-byte name and no extra field, the data
  // starts at 135.
  data_at_ = member.header_offset + zip::kLocalHeader + name_length + extra_length;
  const std::uint64_t directory = archive.directory_offset();
  // The first test keeps the subtraction from wrapping, and no sum is formed that a huge
  // compressed_size could overflow. With the directory at 1000 and data at 900, 100 bytes fit and
  // 101 are refused.
  if (data_at_ > directory || member.compressed_size > directory - data_at_) {
    throw io::FileError(file, place,
                        "its data, " + std::to_string(member.compressed_size) +
                            " bytes from byte " + std::to_string(data_at_) +
                            ", runs into the central directory at byte " +
                            std::to_string(directory) + " (corrupt archive)");
  }
  data_left_ = member.compressed_size;
  if (member.method == 0) {
    if (member.compressed_size != member.size) {
      throw io::FileError(file, place,
                          "is stored, yet its directory entry gives it " +
                              std::to_string(member.compressed_size) + " bytes stored and " +
                              std::to_string(member.size) + " bytes whole (corrupt archive)");
    }
  } else {
    inflater_ = std::make_unique<Inflater>();
    // Negative window bits select raw deflate data, which has no zlib header or checksum; the CRC
    // kept in read() does the checking instead.
    if (inflateInit2(&inflater_->stream, -MAX_WBITS) != Z_OK) {
      inflater_.reset();
      throw io::FileError(file, place, "cannot start inflating it: out of memory");
    }
  }
  // The local header must tell the member as its directory entry does: a reader going by the one
  // and a reader going by the other would read different bytes.
  const auto disagree = [&](const char* what) {
    return io::FileError(file, place,
                         "its local header at byte " + std::to_string(member.header_offset) +
                             " gives another " + what +
                             " than its directory entry (corrupt "
                             "or hostile archive)");
  };
  const std::uint16_t local_flags = zip::u16(header + 6);
  if (zip::u16(header + 8) != member.method) throw disagree("compression method");
  if ((local_flags & 0x0001) != 0) throw disagree("encryption");
  // Without a data descriptor the local header gives the CRC and sizes too; all ones leaves the
  // sizes to its zip64 extra field.
  if ((local_flags & 0x0008) == 0) {
    if (zip::u32(header + 14) != member.crc32) throw disagree("CRC-32");
    const std::uint32_t compressed = zip::u32(header + 18);
    const std::uint32_t size = zip::u32(header + 22);
    if ((compressed != 0xffffffff && compressed != member.compressed_size) ||
        (size != 0xffffffff && size != member.size)) {
      throw disagree("size");
    }
  }
}

// Defined here because unique_ptr needs the complete Inflater to delete it, and the header only
// declares that type.
ZipMemberReader::~ZipMemberReader() = default;

// A 10-byte member read with room for 4 gives 4, 4, 2 and then 0, and that fourth call runs the
// final checks. Room for 0 bytes also gives 0, but checks nothing.
std::size_t ZipMemberReader::read(unsigned char* to, std::size_t room) {
  if (ended_ || room == 0) return 0;
  room = std::min(room, kMaxStep);
  const std::size_t got = member_.method == 0 ? read_stored(to, room) : read_deflated(to, room);
  crc_ = static_cast<std::uint32_t>(crc32(crc_, to, static_cast<uInt>(got)));
  done_ += got;
  if (got == 0) finish();
  return got;
}

std::size_t ZipMemberReader::read_stored(unsigned char* to, std::size_t room) {
  // The minimum is taken in 64 bits before narrowing, and becomes 0 once the whole member has been
  // given.
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>(room, member_.size - done_));
  archive_.read_at(data_at_, to, n, "member " + member_.name + ", " + io::at_byte(done_));
  data_at_ += n;
  data_left_ -= n;
  return n;
}

std::size_t ZipMemberReader::read_deflated(unsigned char* to, std::size_t room) {
  Inflater& z = *inflater_;
  // One call of inflate into `count` bytes at `out`, its input refilled when used up.
  const auto step = [&](unsigned char* out, std::size_t count, std::uint64_t at) {
    if (z.stream.avail_in == 0 && data_left_ > 0) refill();
    z.stream.next_out = out;
    z.stream.avail_out = static_cast<uInt>(count);
    const int result = inflate(&z.stream, Z_NO_FLUSH);
    const std::size_t made = count - z.stream.avail_out;
    if (result == Z_STREAM_END) {
      z.ended = true;
    } else if (result == Z_BUF_ERROR) {
      // Z_BUF_ERROR means that inflate could make no progress, which is fatal only when no input
      // remains; otherwise the loop calls again.
      if (z.stream.avail_in == 0 && data_left_ == 0) {
        // Brings done_ up to the failing byte for fail()'s message, as read() has not yet added
        // this call's output.
        done_ = at + made;
        fail("its deflated data ends before the member does (truncated or corrupt archive)");
      }
    } else if (result != Z_OK) {
      done_ = at + made;
      fail(std::string("corrupt deflated data: ") +
           (z.stream.msg != nullptr ? z.stream.msg : "zlib error " + std::to_string(result)));
    }
    return made;
  };
  std::size_t got = 0;
  while (got < room && !z.ended) {
    // Cannot wrap, because a step's output is capped at what is left.
    const std::uint64_t left = member_.size - done_ - got;
    if (left == 0) {
      // The declared size is reached: the deflated data has to end here, without a byte more.
      unsigned char beyond = 0;
      // The spare byte gives inflate room to reach the end marker without writing past the
      // declared size. For a declared size of 5, a sixth byte lands here and is refused.
      if (step(&beyond, 1, done_ + got) != 0) {
        done_ += got;
        fail("inflates past the " + std::to_string(member_.size) +
             " bytes its directory entry gives (corrupt archive); refused");
      }
      continue;
    }
    got += step(to + got, static_cast<std::size_t>(std::min<std::uint64_t>(room - got, left)),
                done_ + got);
  }
  return got;
}

// Called only when zlib has used up its input, since the buffer is overwritten. For 600000
// deflated bytes the pieces are 262144, 262144 and 75712.
void ZipMemberReader::refill() {
  Inflater& z = *inflater_;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kInputBytes, data_left_));
  archive_.read_at(data_at_, z.input.get(), n,
                   "member " + member_.name + ", " + io::at_byte(done_));
  data_at_ += n;
  data_left_ -= n;
  z.stream.next_in = z.input.get();
  z.stream.avail_in = static_cast<uInt>(n);
}

void ZipMemberReader::finish() {
  ended_ = true;
  // Tested before the CRC, so that a short member is reported as short and not as a CRC mismatch.
  if (done_ != member_.size) {
    fail("the member ends early: its directory entry gives it " + std::to_string(member_.size) +
         " bytes (truncated or corrupt archive)");
  }
  if (crc_ != member_.crc32) {
    fail("CRC error: its bytes have CRC-32 " + hex_digits(crc_, 8) + ", its directory entry says " +
         hex_digits(member_.crc32, 8) + " (corrupt archive)");
  }
}

void ZipMemberReader::fail(const std::string& what) const {
  throw io::FileError(archive_.name(), "member " + member_.name + ", " + io::at_byte(done_), what);
}

}  // namespace i2c::capture
