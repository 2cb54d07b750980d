/*
 * Packs data bytes into a temporary file and unpacks them in order, through buffers of fixed size.
 * The first add creates the file and each add raises count_, against which for_each checks what it
 * read back. clear drops both, so the next add starts a new file.
 */
#include "analysis/transfers/data_spill.h"

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "io/file_error.h"

namespace i2c::analysis {
namespace {

// Two bytes a data byte: its value, then its acknowledge bit as 0 none, 1 ACK, 2 NACK.
constexpr std::size_t kChunkBytes = 32 * 1024;

unsigned char ack_code(const std::optional<bool>& ack) {
  return !ack ? 0 : *ack ? 1 : 2;
}

std::optional<bool> ack_of(unsigned char code) {
  if (code == 0) return std::nullopt;
  return code == 1;
}

}  // namespace

void DataSpill::add(const std::vector<BusByte>& bytes) {
  if (bytes.empty()) return;
  if (!file_) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) throw io::FileError("the folder for temporary files", "", error.message());
    file_ = std::make_unique<io::TemporaryFile>(folder / "i2c-capture-transfer");
  }
  // The size is even and bytes go in as pairs, so the buffer fills exactly at a pair's end, after
  // 16384 data bytes, and n never passes it.
  char packed[kChunkBytes];
  std::size_t n = 0;
  for (const BusByte& b : bytes) {
    packed[n++] = static_cast<char>(b.value);
    packed[n++] = static_cast<char>(ack_code(b.ack));
    if (n == kChunkBytes) {
      file_->write({packed, n});
      n = 0;
    }
  }
  file_->write({packed, n});
  count_ += bytes.size();
}

void DataSpill::for_each(const std::function<void(const BusByte* bytes, std::size_t n)>& chunk) {
  // Before the first add there is no file, and file_ is null.
  if (count_ == 0) return;
  std::vector<BusByte> bytes;
  bytes.reserve(kChunkBytes / 2);
  std::optional<unsigned char> value;  // a byte's value whose acknowledge code is in the next piece
  std::uint64_t read = 0;
  file_->read_back([&](std::string_view piece) {
    for (const char c : piece) {
      const auto u = static_cast<unsigned char>(c);
      // A piece may end between a value and its code, so the pairing is carried across calls.
      if (!value) {
        value = u;
        continue;
      }
      bytes.push_back(BusByte{*value, 0, ack_of(u)});
      value.reset();
      if (bytes.size() == kChunkBytes / 2) {
        chunk(bytes.data(), bytes.size());
        read += bytes.size();
        bytes.clear();
      }
    }
  });
  if (!bytes.empty()) chunk(bytes.data(), bytes.size());
  read += bytes.size();
  // This check comes after the chunks were handed out, so the callback may have used part of the
  // data before the exception.
  if (read != count_ || value) {
    throw io::FileError("a temporary file of a long transfer", "", "it ended early when read back");
  }
}

void DataSpill::clear() {
  file_.reset();
  count_ = 0;
}

}  // namespace i2c::analysis
