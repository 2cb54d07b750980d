#include "analysis/transfers/transfer_records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace i2c::analysis {
namespace {

// A record: its length, then flags, start, [the step back to where the bus was released], end,
// first_data, [the address byte and its sample],
// the data count, then each data byte as value, acknowledge and sample. Numbers are varints
// (seven bits a byte, low first), each sample but the start as the step from the one before it,
// so a byte of dense traffic takes three bytes.
constexpr unsigned kHasAddress = 1u;
constexpr unsigned kContinues = 2u;
constexpr unsigned kEndShift = 2;    // two bits: TransferEnd
constexpr unsigned kAckShift = 4;    // two bits: the address byte's acknowledge
constexpr unsigned kReleased = 64u;  // the step from `released` to the start follows the start

constexpr std::size_t kMostVarint = 10;

unsigned ack_code(const std::optional<bool>& ack) {
  return !ack ? 0u : *ack ? 1u : 2u;
}

std::optional<bool> ack_of(unsigned code) {
  if (code == 0) return std::nullopt;
  return code == 1;
}

char* put(char* p, std::uint64_t value) {
  while (value >= 0x80) {
    *p++ = static_cast<char>(value | 0x80);
    value >>= 7;
  }
  *p++ = static_cast<char>(value);
  return p;
}

// Reads a varint of at most `n` bytes; nullptr when they end first.
const char* get(const char* p, std::size_t n, std::uint64_t& value) {
  value = 0;
  for (unsigned shift = 0; n != 0; shift += 7, --n) {
    const auto byte = static_cast<unsigned char>(*p++);
    value |= std::uint64_t{byte & 0x7fu} << shift;
    if (byte < 0x80) return p;
  }
  return nullptr;
}

const char* get(const char* p, std::uint64_t& value) {
  return get(p, kMostVarint, value);
}

// The bytes of the record that begins `bytes`, its length included, once its length has come;
// else one more than there are.
std::size_t record_size(std::string_view bytes) {
  std::uint64_t length = 0;
  const char* body = get(bytes.data(), std::min(bytes.size(), kMostVarint), length);
  if (body == nullptr) return bytes.size() + 1;
  return static_cast<std::size_t>(body - bytes.data()) + static_cast<std::size_t>(length);
}

}  // namespace

void append_transfer_record(const Transfer& t, std::string& out) {
  const std::size_t at = out.size();
  // The length goes in front once known: room for its longest form, closed up after.
  constexpr std::size_t kLengthRoom = 5;
  out.resize(at + kLengthRoom + 7 * kMostVarint + 1 + t.data.size() * (2 + kMostVarint));
  char* const body = out.data() + at + kLengthRoom;
  char* p = body;
  unsigned flags = static_cast<unsigned>(t.end_by) << kEndShift;
  if (t.continues) flags |= kContinues;
  if (t.address) flags |= kHasAddress | ack_code(t.address->ack) << kAckShift;
  if (t.released != Transfer::kNeverReleased) flags |= kReleased;
  *p++ = static_cast<char>(flags);
  p = put(p, t.start);
  if (t.released != Transfer::kNeverReleased) p = put(p, t.start - t.released);
  p = put(p, t.end - t.start);
  p = put(p, t.first_data);
  std::uint64_t last = t.start;
  if (t.address) {
    *p++ = static_cast<char>(t.address->value);
    p = put(p, t.address->sample - last);
    last = t.address->sample;
  }
  p = put(p, t.data.size());
  for (const BusByte& b : t.data) {
    *p++ = static_cast<char>(b.value);
    *p++ = static_cast<char>(ack_code(b.ack));
    p = put(p, b.sample - last);
    last = b.sample;
  }
  char length[kLengthRoom];
  const std::size_t length_bytes =
      static_cast<std::size_t>(put(length, static_cast<std::uint64_t>(p - body)) - length);
  char* const record = body - length_bytes;
  std::memcpy(record, length, length_bytes);
  const std::size_t size = static_cast<std::size_t>(p - record);
  if (record != out.data() + at) std::memmove(out.data() + at, record, size);
  out.resize(at + size);
}

void TransferRecordReader::take(std::string_view bytes) {
  // A record begun in an earlier piece: completed from this one.
  while (!pending_.empty() && !bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), record_size(pending_) - pending_.size());
    pending_.append(bytes.data(), n);
    bytes.remove_prefix(n);
    if (pending_.size() == record_size(pending_)) {
      read_one(pending_.data());
      pending_.clear();
    }
  }
  while (!bytes.empty()) {
    const std::size_t size = record_size(bytes);
    if (bytes.size() < size) {
      pending_.assign(bytes);
      return;
    }
    read_one(bytes.data());
    bytes.remove_prefix(size);
  }
}

void TransferRecordReader::read_one(const char* p) {
  Transfer& t = transfer_;
  std::uint64_t skip = 0;
  p = get(p, skip);  // the length
  const auto flags = static_cast<unsigned char>(*p++);
  t.end_by = static_cast<TransferEnd>((flags >> kEndShift) & 3u);
  t.continues = (flags & kContinues) != 0;
  std::uint64_t step = 0;
  p = get(p, t.start);
  t.released = Transfer::kNeverReleased;
  if ((flags & kReleased) != 0) {
    p = get(p, step);
    t.released = t.start - step;
  }
  p = get(p, step);
  t.end = t.start + step;
  p = get(p, t.first_data);
  std::uint64_t last = t.start;
  t.address.reset();
  if ((flags & kHasAddress) != 0) {
    BusByte a;
    a.value = static_cast<std::uint8_t>(*p++);
    p = get(p, step);
    a.sample = last += step;
    a.ack = ack_of((flags >> kAckShift) & 3u);
    t.address = a;
  }
  std::uint64_t count = 0;
  p = get(p, count);
  t.data.resize(static_cast<std::size_t>(count));
  for (BusByte& b : t.data) {
    b.value = static_cast<std::uint8_t>(*p++);
    b.ack = ack_of(static_cast<unsigned char>(*p++));
    p = get(p, step);
    b.sample = last += step;
  }
  handler_(t);
}

}  // namespace i2c::analysis
