// Zip archives for the tests, written with zlib: stored or deflated members, data descriptors,
// zip64 fields, and the sizes or CRC a member's entry declares set apart from its bytes, so that
// a test can make the archive it needs, sound or broken.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace i2c::testing {

struct ZipEntry {
  ZipEntry(std::string name_, std::string bytes_, bool deflated_ = false, bool descriptor_ = false,
           bool zip64_ = false, std::optional<std::uint64_t> declared_size_ = {},
           std::optional<std::uint32_t> declared_crc_ = {})
      : name(std::move(name_)),
        bytes(std::move(bytes_)),
        deflated(deflated_),
        descriptor(descriptor_),
        zip64(zip64_),
        declared_size(declared_size_),
        declared_crc(declared_crc_) {}

  std::string name;
  std::string bytes;
  bool deflated;
  bool descriptor;  // the local header's sizes and CRC zero, given after the data
  bool zip64;       // sizes and offsets in zip64 extra fields, and a zip64 end record
  std::optional<std::uint64_t> declared_size;  // what the headers say instead of the true size
  std::optional<std::uint32_t> declared_crc;
};

// Where the parts of an archive that zip_bytes wrote begin.
struct ZipLayout {
  std::vector<std::size_t> local_headers;  // one per entry
  std::vector<std::size_t> entries;        // central directory entries, one per entry
  std::size_t directory = 0;               // the central directory
  std::size_t end_record = 0;
};

// The archive's bytes, the entries in the given order.
std::string zip_bytes(const std::vector<ZipEntry>& entries, ZipLayout* layout = nullptr);
void write_zip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries);

// The bytes deflated raw, as zip members hold them.
std::string deflated(const std::string& bytes);

// Little-endian fields written over bytes of an archive, for the tests that break one.
void put16(std::string& bytes, std::size_t at, std::uint16_t value);
void put32(std::string& bytes, std::size_t at, std::uint32_t value);
void put64(std::string& bytes, std::size_t at, std::uint64_t value);

}  // namespace i2c::testing
