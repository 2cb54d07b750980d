/*
 * Keeps the data bytes of a long transfer in a temporary file and hands them back in chunks. The
 * first add() with any bytes creates the file, and later ones append to it. The first for_each()
 * closes the writer; from then on add() fails, while for_each() can be repeated because it opens
 * the file anew. Clearing removes the file and returns to the empty state, and the destructor and
 * the failure path both go through it.
 */
#include "tool/data_spill.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "platform/output_files.h"
#include "tool/tool_error.h"

namespace i2c::tool {
namespace {

// Two bytes a data byte: its value, then its acknowledge bit as 0 none, 1 ACK, 2 NACK.
constexpr std::size_t kChunkBytes = 32 * 1024;

unsigned char ack_code(const std::optional<bool>& ack) {
  return !ack ? 0 : *ack ? 1 : 2;
}

// Reverses ack_code(): 2 gives false, as would any other value above 1.
std::optional<bool> ack_of(unsigned char code) {
  if (code == 0) return std::nullopt;
  return code == 1;
}

}  // namespace

DataSpill::~DataSpill() {
  clear();
}

void DataSpill::fail(const std::string& what) {
  // Copied first, because clear() empties the path that the error has to name.
  const std::string name = file_.string();
  clear();
  throw bad_input(name, "", what);
}

void DataSpill::add(const std::vector<BusByte>& bytes) {
  if (bytes.empty()) return;
  // The writer is null once reading has begun, so without this refusal the block below would start
  // a second file while the count still included the first.
  if (reading_) fail("bytes added to a transfer already being written");
  if (writer_ == nullptr) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) throw bad_input("the folder for temporary files", "", error.message());
    std::string why;
    // The attempt number keeps the names apart even when the clock has not moved between two
    // tries.
    for (unsigned attempt = 0; attempt < 16 && writer_ == nullptr; ++attempt) {
      const auto stamp = static_cast<unsigned long long>(
          std::chrono::steady_clock::now().time_since_epoch().count());
      file_ = folder / ("i2c-capture-transfer-" + std::to_string(stamp % 1000000007ull) + "-" +
                        std::to_string(attempt) + ".tmp");
      writer_ = platform::create_new_file(file_, why);
    }
    if (writer_ == nullptr) {
      throw bad_input(file_.string(), "",
                      "cannot make a temporary file for a long transfer: " + why);
    }
    interrupt_slot_ = platform::remove_on_interrupt(file_);
  }
  unsigned char packed[kChunkBytes];
  std::size_t n = 0;
  for (const BusByte& b : bytes) {
    packed[n++] = b.value;
    packed[n++] = ack_code(b.ack);
    // Writes when the buffer is full or the last byte is packed: 40000 data bytes go out as 32768,
    // 32768 and 14464 file bytes.
    if (n == kChunkBytes || &b == &bytes.back()) {
      if (std::fwrite(packed, 1, n, writer_) != n) {
        fail(std::string("cannot write: ") + std::strerror(errno));
      }
      n = 0;
    }
  }
  count_ += bytes.size();
}

void DataSpill::for_each(const std::function<void(const BusByte* bytes, std::size_t n)>& chunk) {
  if (count_ == 0) return;
  // Closing the writer puts everything still buffered into the file before it is opened for
  // reading.
  if (!reading_) {
    reading_ = true;
    const bool written = std::fflush(writer_) == 0 && std::ferror(writer_) == 0;
    const int why = errno;
    const bool closed = std::fclose(writer_) == 0;
    writer_ = nullptr;
    if (!written || !closed) fail(std::string("cannot write: ") + std::strerror(why));
  }
  std::FILE* reader = std::fopen(file_.string().c_str(), "rb");
  if (reader == nullptr) fail(std::string("cannot read back: ") + std::strerror(errno));
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(reader, std::fclose);
  unsigned char packed[kChunkBytes];
  std::vector<BusByte> bytes(kChunkBytes / 2);
  std::uint64_t left = count_;
  while (left != 0) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunkBytes / 2));
    if (std::fread(packed, 2, n, reader) != n) fail("cannot read back: the file ended early");
    for (std::size_t i = 0; i < n; ++i) {
      bytes[i].value = packed[2 * i];
      // Sample positions are not stored in the file, so they come back as 0.
      bytes[i].sample = 0;
      bytes[i].ack = ack_of(packed[2 * i + 1]);
    }
    // The buffer is refilled for the next chunk, so the pointer is good only during this call.
    chunk(bytes.data(), n);
    left -= n;
  }
}

void DataSpill::clear() {
  if (writer_ != nullptr) std::fclose(writer_);
  writer_ = nullptr;
  if (!file_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
    file_.clear();
  }
  platform::keep_on_interrupt(interrupt_slot_);
  interrupt_slot_ = -1;
  count_ = 0;
  reading_ = false;
}

}  // namespace i2c::tool
