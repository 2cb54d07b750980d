// The little-endian fields and signatures of the zip format's records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace i2c::capture::zip {

constexpr std::uint32_t kLocalSignature = 0x04034b50;         // PK\3\4
constexpr std::uint32_t kEntrySignature = 0x02014b50;         // PK\1\2
constexpr std::uint32_t kEndSignature = 0x06054b50;           // PK\5\6
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;      // PK\6\6
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;  // PK\6\7
constexpr std::size_t kLocalHeader = 30;                      // before its name and extra field

inline std::uint16_t u16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(u16(p)) | static_cast<std::uint32_t>(u16(p + 2)) << 16;
}
// Whether `size` bytes at `p` open as a zip archive does, with a local file header.
inline bool starts_as_zip(const unsigned char* p, std::size_t size) {
  return size >= 4 && u32(p) == kLocalSignature;
}
inline std::uint64_t u64(const unsigned char* p) {
  return static_cast<std::uint64_t>(u32(p)) | static_cast<std::uint64_t>(u32(p + 4)) << 32;
}

}  // namespace i2c::capture::zip
