#include "analysis/transfer_records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace i2c::analysis {
namespace {

// A record: flags, start, end, first_data, [address value and sample], the data count, then each
// data byte as value, acknowledge and sample. The numbers in the machine's own order: the records
// never leave the process.
constexpr unsigned kHasAddress = 1u;
constexpr unsigned kContinues = 2u;
constexpr unsigned kEndShift = 2;  // two bits: TransferEnd
constexpr unsigned kAckShift = 4;  // two bits: the address byte's acknowledge

constexpr std::size_t kFixed = 1 + 3 * 8 + 4;
constexpr std::size_t kAddress = 1 + 8;
constexpr std::size_t kByte = 1 + 1 + 8;

unsigned ack_code(const std::optional<bool>& ack) {
  return !ack ? 0u : *ack ? 1u : 2u;
}

std::optional<bool> ack_of(unsigned code) {
  if (code == 0) return std::nullopt;
  return code == 1;
}

template <class T>
char* put(char* p, T value) {
  std::memcpy(p, &value, sizeof value);
  return p + sizeof value;
}

template <class T>
const char* get(const char* p, T& value) {
  std::memcpy(&value, p, sizeof value);
  return p + sizeof value;
}

// The bytes of the record that begins `bytes`, as far as they tell: its header's size until the
// header has come, then the whole record's.
std::size_t record_size(std::string_view bytes) {
  if (bytes.empty()) return 1;
  const bool address = (static_cast<unsigned char>(bytes[0]) & kHasAddress) != 0;
  const std::size_t header = kFixed + (address ? kAddress : 0);
  if (bytes.size() < header) return header;
  std::uint32_t count = 0;
  get(bytes.data() + header - 4, count);
  return header + std::size_t{count} * kByte;
}

}  // namespace

void append_transfer_record(const Transfer& t, std::string& out) {
  const std::size_t at = out.size();
  out.resize(at + kFixed + (t.address ? kAddress : 0) + t.data.size() * kByte);
  char* p = out.data() + at;
  unsigned flags = static_cast<unsigned>(t.end_by) << kEndShift;
  if (t.continues) flags |= kContinues;
  if (t.address) flags |= kHasAddress | ack_code(t.address->ack) << kAckShift;
  p = put(p, static_cast<std::uint8_t>(flags));
  p = put(p, t.start);
  p = put(p, t.end);
  p = put(p, t.first_data);
  if (t.address) {
    p = put(p, t.address->value);
    p = put(p, t.address->sample);
  }
  p = put(p, static_cast<std::uint32_t>(t.data.size()));
  for (const BusByte& b : t.data) {
    p = put(p, b.value);
    p = put(p, static_cast<std::uint8_t>(ack_code(b.ack)));
    p = put(p, b.sample);
  }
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
  std::uint8_t flags = 0;
  p = get(p, flags);
  t.end_by = static_cast<TransferEnd>((flags >> kEndShift) & 3u);
  t.continues = (flags & kContinues) != 0;
  p = get(p, t.start);
  p = get(p, t.end);
  p = get(p, t.first_data);
  t.address.reset();
  if ((flags & kHasAddress) != 0) {
    BusByte a;
    p = get(p, a.value);
    p = get(p, a.sample);
    a.ack = ack_of((flags >> kAckShift) & 3u);
    t.address = a;
  }
  std::uint32_t count = 0;
  p = get(p, count);
  t.data.resize(count);
  for (BusByte& b : t.data) {
    std::uint8_t ack = 0;
    p = get(p, b.value);
    p = get(p, ack);
    p = get(p, b.sample);
    b.ack = ack_of(ack);
  }
  handler_(t);
}

}  // namespace i2c::analysis
