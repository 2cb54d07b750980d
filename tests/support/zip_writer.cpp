/*
 * Builds a zip archive in memory in one pass over the entries. Each entry appends its local
 * header, data and optional descriptor to the output, while its central directory record gathers
 * in a second string. That string is appended after the last member, followed by the zip64 records
 * if an entry asks for them and then the end record. Numbers go through the little-endian add
 * functions, which append; the put functions overwrite bytes of a finished archive at positions
 * such as those in ZipLayout.
 */
#include "support/zip_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/temp_dir.h"

namespace i2c::testing {
namespace {

void add16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}
void add32(std::string& out, std::uint32_t v) {
  add16(out, static_cast<std::uint16_t>(v & 0xffff));
  add16(out, static_cast<std::uint16_t>(v >> 16));
}
void add64(std::string& out, std::uint64_t v) {
  add32(out, static_cast<std::uint32_t>(v & 0xffffffff));
  add32(out, static_cast<std::uint32_t>(v >> 32));
}

// Fills a 32-bit field whose real value stands in a zip64 field.
constexpr std::uint32_t kFull = 0xffffffff;

}  // namespace

std::string deflated(const std::string& bytes) {
  z_stream z{};
  // Negative window bits make zlib write a raw stream, without its own header and checksum.
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives room for the worst case, so a single deflate call with Z_FINISH can
  // complete the stream; the string is cut to the real length afterwards.
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string zip_bytes(const std::vector<ZipEntry>& entries, ZipLayout* layout) {
  ZipLayout where;
  std::string out;
  std::string directory;
  bool any_zip64 = false;
  for (const ZipEntry& e : entries) {
    any_zip64 = any_zip64 || e.zip64;
    const std::string data = e.deflated ? deflated(e.bytes) : e.bytes;
    // The CRC covers the bytes before compression, also for a deflated member.
    const std::uint32_t crc = e.declared_crc.value_or(static_cast<std::uint32_t>(crc32(
        0, reinterpret_cast<const Bytef*>(e.bytes.data()), static_cast<uInt>(e.bytes.size()))));
    const std::uint64_t size = e.declared_size.value_or(e.bytes.size());
    // A stored member's packed size follows the declared size: 4 bytes declared as 10 say 10 in
    // both fields. A deflated member keeps its real packed size, and only the unpacked size is
    // overridden.
    const std::uint64_t packed = e.deflated ? data.size() : size;
    const std::uint16_t flags = e.descriptor ? 0x0008 : 0;
    const std::uint16_t method = e.deflated ? 8 : 0;
    const std::uint16_t version = e.zip64 ? 45 : 20;
    // Taken before the header is written, as the directory record must point at the header's first
    // byte.
    const std::size_t offset = out.size();
    where.local_headers.push_back(offset);

    std::string local_extra;
    if (e.zip64) {
      add16(local_extra, 0x0001);
      // The length of what follows in the field: two 8-byte sizes.
      add16(local_extra, 16);
      add64(local_extra, e.descriptor ? 0 : size);
      add64(local_extra, e.descriptor ? 0 : packed);
    }
    add32(out, 0x04034b50);
    add16(out, version);
    add16(out, flags);
    add16(out, method);
    add32(out, 0);  // time and date
    add32(out, e.descriptor ? 0 : crc);
    // zip64 comes before the descriptor in this choice: with both set, the 32-bit sizes are all
    // ones and the zeros stand in the extra field.
    add32(out, e.zip64 ? kFull : e.descriptor ? 0 : static_cast<std::uint32_t>(packed));
    add32(out, e.zip64 ? kFull : e.descriptor ? 0 : static_cast<std::uint32_t>(size));
    add16(out, static_cast<std::uint16_t>(e.name.size()));
    add16(out, static_cast<std::uint16_t>(local_extra.size()));
    out += e.name + local_extra + data;
    if (e.descriptor) {
      add32(out, 0x08074b50);
      add32(out, crc);
      // The descriptor's sizes are 8 bytes wide for a zip64 member and 4 otherwise; the packed
      // size comes first in both.
      if (e.zip64) {
        add64(out, packed);
        add64(out, size);
      } else {
        add32(out, static_cast<std::uint32_t>(packed));
        add32(out, static_cast<std::uint32_t>(size));
      }
    }

    std::string extra;
    if (e.zip64) {
      add16(extra, 0x0001);
      // Three 8-byte values here, since the directory also records the local header's offset.
      add16(extra, 24);
      add64(extra, size);
      add64(extra, packed);
      add64(extra, offset);
    }
    where.entries.push_back(directory.size());
    add32(directory, 0x02014b50);
    add16(directory, version);
    add16(directory, version);
    add16(directory, flags);
    add16(directory, method);
    add32(directory, 0);
    add32(directory, crc);
    add32(directory, e.zip64 ? kFull : static_cast<std::uint32_t>(packed));
    add32(directory, e.zip64 ? kFull : static_cast<std::uint32_t>(size));
    add16(directory, static_cast<std::uint16_t>(e.name.size()));
    add16(directory, static_cast<std::uint16_t>(extra.size()));
    add16(directory, 0);  // comment
    add16(directory, 0);  // disk
    add16(directory, 0);  // internal attributes
    add32(directory, 0);  // external attributes
    add32(directory, e.zip64 ? kFull : static_cast<std::uint32_t>(offset));
    directory += e.name + extra;
  }
  where.directory = out.size();
  // Entry positions were counted from the start of the directory, whose place is known only once
  // all members are written. With a directory at 100, positions 0 and 50 become 100 and 150.
  for (std::size_t& at : where.entries) at += where.directory;
  out += directory;
  const std::uint64_t count = entries.size();
  if (any_zip64) {
    const std::size_t record = out.size();
    add32(out, 0x06064b50);
    // The record's size without its signature and this field: 2 + 2 + 4 + 4 bytes, then four
    // 8-byte values, make 44.
    add64(out, 44);
    add16(out, 45);
    add16(out, 45);
    add32(out, 0);
    add32(out, 0);
    add64(out, count);
    add64(out, count);
    add64(out, directory.size());
    add64(out, where.directory);
    add32(out, 0x07064b50);
    add32(out, 0);
    // The locator gives the position of the zip64 end record, taken before that record was
    // appended.
    add64(out, record);
    add32(out, 1);
  }
  where.end_record = out.size();
  add32(out, 0x06054b50);
  add16(out, 0);
  add16(out, 0);
  // One zip64 entry is enough to move the counts, size and offset of the whole archive to the
  // zip64 record.
  add16(out, any_zip64 ? 0xffff : static_cast<std::uint16_t>(count));
  add16(out, any_zip64 ? 0xffff : static_cast<std::uint16_t>(count));
  add32(out, any_zip64 ? kFull : static_cast<std::uint32_t>(directory.size()));
  add32(out, any_zip64 ? kFull : static_cast<std::uint32_t>(where.directory));
  add16(out, 0);
  if (layout != nullptr) *layout = where;
  return out;
}

void write_zip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
  write_file(file, zip_bytes(entries));
}

// Overwrites in place and never grows the string, so both bytes must already exist. 0x1234 is
// written as 0x34, then 0x12.
void put16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xff);
  bytes[at + 1] = static_cast<char>(value >> 8);
}
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  put16(bytes, at, static_cast<std::uint16_t>(value & 0xffff));
  put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}
void put64(std::string& bytes, std::size_t at, std::uint64_t value) {
  put32(bytes, at, static_cast<std::uint32_t>(value & 0xffffffff));
  put32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace i2c::testing
