/*
 * Rebuilds SMBus transactions from the transfers seen on the bus and passes them to a handler.
 * take() gathers the pieces of a transfer and joins a write with the read that follows it after a
 * repeated start; hand_over() then finds the kind, decides whether the last byte is a PEC, reads
 * the value and calls the handler. Each device's PAGE and VOUT_MODE are remembered between
 * transactions, so transfers must come in bus order. finish() must follow the last one, or a write
 * still waiting for its read is lost.
 */
#include "analysis/smbus/smbus_transactions.h"

#include <algorithm>
#include <cmath>

#include "analysis/smbus/pec.h"

namespace i2c::analysis::smbus {
namespace {

// Data bytes of one direction held in memory; a longer transaction keeps the rest in a file.
constexpr std::size_t kHeldBytes = std::size_t{1} << 16;
// Data longer than this give no value (no format reads more than a block's 255 bytes).
constexpr std::uint64_t kMostValueBytes = 4096;
// One slot past the pages 0 to 255, for a VOUT_MODE seen before any PAGE; each device's modes
// therefore need 257 entries.
constexpr std::size_t kUnknownPage = 256;

// True for kinds that write a command and then read. ReceiveByte and Read fall to the default, as
// they write no command byte.
bool is_read_kind(Kind k) {
  switch (k) {
    case Kind::ReadByte:
    case Kind::ReadWord:
    case Kind::BlockRead:
    case Kind::Read32:
    case Kind::Read64:
    case Kind::ProcessCall:
    case Kind::BlockProcessCall:
    case Kind::WriteRead:
      return true;
    default:
      return false;
  }
}

// A command read and written: the type of the other direction.
std::optional<Kind> counterpart(Kind k) {
  // Kinds without an opposite, such as SendByte or ProcessCall, give nothing; hand_over then keeps
  // the kind and length_for turns it down for the wrong direction.
  switch (k) {
    case Kind::ReadByte:
      return Kind::WriteByte;
    case Kind::WriteByte:
      return Kind::ReadByte;
    case Kind::ReadWord:
      return Kind::WriteWord;
    case Kind::WriteWord:
      return Kind::ReadWord;
    case Kind::Read32:
      return Kind::Write32;
    case Kind::Write32:
      return Kind::Read32;
    case Kind::Read64:
      return Kind::Write64;
    case Kind::Write64:
      return Kind::Read64;
    case Kind::BlockRead:
      return Kind::BlockWrite;
    case Kind::BlockWrite:
      return Kind::BlockRead;
    default:
      return std::nullopt;
  }
}

struct Shape {
  bool has_read = false;
  std::uint64_t m = 0;  // bytes written after the address byte
  std::uint64_t k = 0;  // bytes read after the address byte
  std::uint8_t w1 = 0;  // the second byte written, when m >= 2
  std::uint8_t r0 = 0;  // the first byte read, when k >= 1
};

// The final part's length that `kind` gives to these bytes (PEC not counted), or nothing when the
// bytes do not fit it; `any` for a kind of any length.
constexpr std::uint64_t kAnyLength = ~std::uint64_t{0};
// For kinds that only write, the length is returned mostly unchecked and the caller compares it
// with what was sent: WriteWord gives 3, so 3 bytes fit and 4 mean a PEC. For reads the written
// part must match here, since only the read part can hold the PEC.
std::optional<std::uint64_t> length_for(Kind kind, const Shape& s) {
  if (is_read_kind(kind) != s.has_read) return std::nullopt;
  const auto written = [&](std::uint64_t m) -> std::optional<std::uint64_t> {
    if (s.m != m) return std::nullopt;
    return m;
  };
  switch (kind) {
    case Kind::SendByte:
      return std::uint64_t{1};
    case Kind::WriteByte:
      return std::uint64_t{2};
    case Kind::WriteWord:
      return std::uint64_t{3};
    case Kind::Write32:
      return std::uint64_t{5};
    case Kind::Write64:
      return std::uint64_t{9};
    case Kind::BlockWrite:
      if (s.m < 2) return std::nullopt;
      // Command, count, then the counted bytes: a count of 4 makes 6 bytes, or 7 with a PEC.
      return 2 + std::uint64_t{s.w1};
    case Kind::Write:
      return kAnyLength;
    case Kind::ReadByte:
      if (!written(1)) return std::nullopt;
      return std::uint64_t{1};
    case Kind::ReadWord:
      if (!written(1)) return std::nullopt;
      return std::uint64_t{2};
    case Kind::Read32:
      if (!written(1)) return std::nullopt;
      return std::uint64_t{4};
    case Kind::Read64:
      if (!written(1)) return std::nullopt;
      return std::uint64_t{8};
    case Kind::BlockRead:
      if (!written(1) || s.k < 1) return std::nullopt;
      return 1 + std::uint64_t{s.r0};
    case Kind::ProcessCall:
      if (!written(3)) return std::nullopt;
      return std::uint64_t{2};
    case Kind::BlockProcessCall:
      // The written block must match its own count exactly; the PEC comes only at the end of the
      // read part.
      if (s.m < 2 || s.m != 2 + std::uint64_t{s.w1} || s.k < 1) return std::nullopt;
      return 1 + std::uint64_t{s.r0};
    case Kind::WriteRead:
      return s.m >= 1 ? std::optional<std::uint64_t>(kAnyLength) : std::nullopt;
    default:
      return std::nullopt;
  }
}

// The kind the bytes show (PEC removed), first rule that matches.
Kind kind_from_bytes(const Shape& s) {
  const std::uint64_t m = s.m;
  const std::uint64_t k = s.k;
  if (!s.has_read) {
    // The bound keeps the index inside the array and also keeps m - 2 below from wrapping.
    if (m <= 3)
      return std::array{Kind::QuickCommand, Kind::SendByte, Kind::WriteByte, Kind::WriteWord}[m];
    // Tested before the fixed sizes: 5 bytes whose second is 3 are a block write of 3 bytes, not a
    // write 32.
    if (s.w1 == m - 2) return Kind::BlockWrite;
    if (m == 5) return Kind::Write32;
    if (m == 9) return Kind::Write64;
    return Kind::Write;
  }
  if (m == 0) return k == 0 ? Kind::QuickCommand : k == 1 ? Kind::ReceiveByte : Kind::Read;
  if (m == 1) {
    if (k == 1) return Kind::ReadByte;
    if (k == 2) return Kind::ReadWord;
    // Also ahead of the fixed sizes: 4 bytes read that begin with 3 are a block read. Two bytes
    // read are taken as a word above, even if the first is 1.
    if (k >= 3 && s.r0 == k - 1) return Kind::BlockRead;
    if (k == 4) return Kind::Read32;
    if (k == 8) return Kind::Read64;
  }
  if (m == 3 && k == 2) return Kind::ProcessCall;
  if (m >= 2 && s.w1 == m - 2 && k >= 1 && s.r0 == k - 1) return Kind::BlockProcessCall;
  return Kind::WriteRead;
}

bool has_count_written(Kind k) {
  return k == Kind::BlockWrite || k == Kind::BlockProcessCall;
}
bool has_count_read(Kind k) {
  return k == Kind::BlockRead || k == Kind::BlockProcessCall;
}

// Sign-extends the low `bits` bits; raw must have none set above them. For 11 bits, 0x7FF ^ 0x400
// is 1023, and 1023 - 1024 gives -1.
std::int64_t signed_of(std::uint64_t raw, int bits) {
  const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
  return static_cast<std::int64_t>(raw ^ sign) - static_cast<std::int64_t>(sign);
}

void append_escaped(std::string& s, std::uint8_t b) {
  // The backslash is escaped too, as \x5C, so that a literal one cannot be mistaken for the start
  // of an escape.
  if (b >= 0x20 && b < 0x7F && b != '\\') {
    s += static_cast<char>(b);
    return;
  }
  static const char kHex[] = "0123456789ABCDEF";
  s += "\\x";
  s += kHex[b >> 4];
  s += kHex[b & 15];
}

}  // namespace

std::string_view pec_name(Pec pec) {
  return pec == Pec::Ok ? "ok" : pec == Pec::Bad ? "bad" : "none";
}

std::string_view nack_name(Nack nack) {
  return nack == Nack::Address ? "address" : nack == Nack::Data ? "data" : "";
}

// The first two bytes, the last one and the counts are kept apart from the data, so hand_over can
// classify a transaction without reading spilled bytes back.
void BytePart::add(const std::vector<BusByte>& bytes) {
  for (const BusByte& b : bytes) {
    if (count_ < 2) first_[count_] = b.value;
    ++count_;
    if (b.ack == false) ++nacks_;
  }
  if (bytes.empty()) return;
  last_ = bytes.back().value;
  last_sample_ = bytes.back().sample;
  held_.insert(held_.end(), bytes.begin(), bytes.end());
  // Everything held moves out at once, so spilled bytes always come before held ones; for_each
  // relies on that order.
  if (held_.size() >= kHeldBytes) {
    spill_.add(held_);
    held_.clear();
  }
}

// Offers the bytes with index from <= i < to, in order and possibly in several chunks. With pieces
// of 3 and 4 bytes, the range 1 to 5 gives indexes 1 and 2 from the first, then 3 and 4 from the
// second.
void BytePart::for_each(std::uint64_t from, std::uint64_t to, const Chunk& chunk) {
  std::uint64_t at = 0;  // the index of the next byte offered
  const auto clip = [&](const BusByte* bytes, std::size_t n) {
    const std::uint64_t begin = std::max(from, at);
    const std::uint64_t end = std::min(to, at + n);
    if (begin < end) {
      chunk(bytes + (begin - at), static_cast<std::size_t>(end - begin));
    }
    at += n;
  };
  if (spill_.count() != 0 && from < spill_.count()) spill_.for_each(clip);
  // Set again because `at` is still 0 when the spilled part was skipped.
  at = spill_.count();
  if (!held_.empty()) clip(held_.data(), held_.size());
}

// first_ and last_ keep their old values, so they may be read only as far as size() allows.
void BytePart::clear() {
  held_.clear();
  if (spill_.count() != 0) spill_.clear();
  count_ = 0;
  nacks_ = 0;
}

// One entry per 7-bit address; -1 marks a PAGE or VOUT_MODE not yet seen, which a byte value
// cannot be confused with.
TransactionReader::TransactionReader(const SmbusSetup& setup, Handler handler)
    : setup_(setup), handler_(std::move(handler)), vout_mode_(128) {
  page_.fill(-1);
  for (auto& modes : vout_mode_) modes.fill(-1);
}

void TransactionReader::take(const Transfer& t) {
  if (!in_transfer_) {
    // The first piece of a transfer.
    const bool joins = waiting_ && t.address && t.is_read() && t.address7() == open_.address7;
    // A write was waiting for a read, but something else came: it is complete as it stands and
    // goes out before the new transaction opens.
    if (is_open_ && !joins) hand_over();
    waiting_ = false;
    skipping_ = !t.address;
    if (skipping_) {
      ++without_address_;
    } else {
      if (!joins) {
        is_open_ = true;
        open_.start = t.start;
        open_.address7 = t.address7();
        open_.write_address.reset();
        open_.read_address.reset();
      }
      (t.is_read() ? open_.read_address : open_.write_address) = t.address;
    }
  }
  // Set before the return for skipped transfers, so that further pieces of one without an address
  // are recognized as its continuation and it is counted once.
  in_transfer_ = t.continues;
  if (skipping_) return;
  (t.is_read() ? open_.read : open_.written).add(t.data);
  if (t.continues) return;
  // A joined read overwrites the write's end, so the transaction spans both transfers.
  open_.end = t.end;
  // Only a write waits. A read ended by a repeated start is handed over at once.
  if (!t.is_read() && t.end_by == TransferEnd::Start) {
    waiting_ = true;  // a read from the same device may follow
    return;
  }
  hand_over();
}

void TransactionReader::finish() {
  // A transfer whose last piece has not come is not handed over.
  if (is_open_ && !in_transfer_) hand_over();
  waiting_ = false;
}

// Runs the CRC over the bytes in bus order, address bytes included, and stops before the last byte
// of the final part. That part must not be empty, or the size minus one would wrap.
std::uint8_t TransactionReader::pec_of_all_but_last() {
  const bool has_read = open_.read_address.has_value();
  std::uint8_t crc = 0;
  const auto fold = [&](const BusByte* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) crc = pec_update(crc, bytes[i].value);
  };
  if (open_.write_address) crc = pec_update(crc, open_.write_address->value);
  const std::uint64_t m = open_.written.size();
  open_.written.for_each(0, has_read ? m : m - 1, fold);
  if (has_read) {
    crc = pec_update(crc, open_.read_address->value);
    open_.read.for_each(0, open_.read.size() - 1, fold);
  }
  return crc;
}

// Classifies the open transaction in steps that build on each other: the named command, then the
// PEC, then the kind and data ranges without it, and last the value.
void TransactionReader::hand_over() {
  is_open_ = false;
  waiting_ = false;
  Transaction& t = t_;
  t = Transaction{};
  t.start = open_.start;
  t.end = open_.end;
  t.address7 = open_.address7;

  Shape s;
  s.has_read = open_.read_address.has_value();
  s.m = open_.written.size();
  s.k = open_.read.size();
  if (s.m >= 2) s.w1 = open_.written.first(1);
  if (s.k >= 1) s.r0 = open_.read.first(0);
  // The PEC is the last byte on the bus, so it belongs to the read part when there is one.
  BytePart& final_part = s.has_read ? open_.read : open_.written;
  const std::uint64_t final_size = final_part.size();

  const Profile* profile = setup_.profile_of(t.address7);
  if (s.m >= 1) t.command = open_.written.first(0);
  if (profile != nullptr && t.command && profile->commands[*t.command]) {
    t.named = &*profile->commands[*t.command];
  }

  // A named command's type gives the length: one byte more is a PEC.
  bool fits = false;
  bool pec_present = false;
  bool by_rules = true;
  if (t.named != nullptr) {
    Kind kind = t.named->kind;
    // A profile gives a command one kind, but many can go both ways: one declared as read word is
    // taken as write word when only a write is seen.
    if (is_read_kind(kind) != s.has_read && counterpart(kind)) kind = *counterpart(kind);
    if (const std::optional<std::uint64_t> length = length_for(kind, s)) {
      // Must come before the next test, because kAnyLength + 1 wraps to 0. by_rules stays true
      // here, as an open length says nothing about a PEC.
      if (*length == kAnyLength) {
        fits = true;
      } else if (final_size == *length || final_size == *length + 1) {
        fits = true;
        by_rules = false;
        // For read word the length is 2: 2 bytes read have no PEC, 3 have one, and 4 do not fit,
        // so the bytes decide the kind. The PEC mode is not consulted when the length settles it.
        pec_present = final_size == *length + 1;
      }
      if (fits) t.kind = kind;
    }
  }
  // A PEC protects at least one byte of its own part.
  std::optional<std::uint8_t> expected;
  if (by_rules && final_size >= 2) {
    PecMode mode = setup_.pec;
    if (mode == PecMode::Auto && profile != nullptr && profile->pec) mode = PecMode::On;
    if (mode == PecMode::On) pec_present = true;
    // Auto takes the last byte as a PEC only if the CRC matches, so it never yields Bad; ordinary
    // data can match by chance, about once in 256. With On the last byte is the PEC either way and
    // may be Bad.
    if (mode == PecMode::Auto) {
      expected = pec_of_all_but_last();
      pec_present = *expected == final_part.last();
    }
  }
  if (pec_present) {
    if (!expected) expected = pec_of_all_but_last();
    t.pec = *expected == final_part.last() ? Pec::Ok : Pec::Bad;
    t.pec_sample = final_part.last_sample();
  }
  const std::uint64_t without_pec = final_size - (pec_present ? 1 : 0);
  // The kind is judged without the PEC: 4 bytes written with a PEC count as 3, a write word.
  if (!fits) {
    Shape bare = s;
    (s.has_read ? bare.k : bare.m) = without_pec;
    t.kind = kind_from_bytes(bare);
  }

  const std::uint64_t m = s.has_read ? s.m : without_pec;
  const std::uint64_t k = s.has_read ? without_pec : 0;
  // The data start after the command byte and, for block kinds, the count byte: a block write of 6
  // bytes has data 2 to 6. min() keeps a short transaction's start from passing its end.
  t.write = {&open_.written, std::min<std::uint64_t>(m, has_count_written(t.kind) ? 2 : 1), m};
  if (!t.command) t.write.from = 0;
  t.read = {&open_.read, std::min<std::uint64_t>(k, has_count_read(t.kind) ? 1 : 0), k};

  const bool address_nack = (open_.write_address && open_.write_address->ack == false) ||
                            (open_.read_address && open_.read_address->ack == false);
  // Only NACKs on written bytes count, since a master normally ends a read by not acknowledging
  // the last byte.
  t.nack = address_nack ? Nack::Address : open_.written.nacks() != 0 ? Nack::Data : Nack::None;

  if (t.named != nullptr && fits && t.named->format != ValueFormat::None) {
    t.value = value_of(t, *t.named, s.has_read ? t.read : t.write);
  }
  // Follows value_of, so a value is scaled by the state from earlier transactions, and precedes
  // the address filter, which only limits what the handler sees.
  follow_pmbus_state(t);
  if (!setup_.only_address || *setup_.only_address == t.address7) handler_(t);
  // The ranges in t point into these buffers, so a handler must copy the bytes it wants to keep
  // after it returns.
  open_.written.clear();
  open_.read.clear();
}

// PAGE (0x00) and VOUT_MODE (0x20) as written or read: the exponent of linear16 values.
void TransactionReader::follow_pmbus_state(const Transaction& t) {
  // A transaction with a NACK leaves the state alone, as the device may not have taken the byte.
  if (t.nack != Nack::None || !t.command || (*t.command != 0x00 && *t.command != 0x20)) return;
  if (t.kind != Kind::WriteByte && t.kind != Kind::ReadByte) return;
  const ByteRange& data = t.kind == Kind::ReadByte ? t.read : t.write;
  if (data.size() != 1) return;
  std::uint8_t byte = 0;
  data.for_each([&](const BusByte* b, std::size_t) { byte = b->value; });
  if (*t.command == 0x00) {
    page_[t.address7] = byte;
    return;
  }
  auto& modes = vout_mode_[t.address7];
  const int page = page_[t.address7];
  if (page == 0xFF) {
    modes.fill(byte);  // PAGE 0xFF: every page at once
  } else {
    // Before any PAGE is seen the mode goes to the extra slot, and linear16 looks there under the
    // same condition.
    modes[page < 0 ? kUnknownPage : static_cast<std::size_t>(page)] = byte;
  }
}

// Returns a default Value when the data give none: too long, the wrong width, no usable VOUT_MODE
// or a result that is not finite.
Value TransactionReader::value_of(const Transaction& t, const Command& c, const ByteRange& data) {
  Value v;
  if (data.size() > kMostValueBytes) return v;
  value_bytes_.clear();
  data.for_each(
      [&](const BusByte* b, std::size_t n) { value_bytes_.insert(value_bytes_.end(), b, b + n); });
  const std::vector<BusByte>& b = value_bytes_;
  if (c.format == ValueFormat::String || c.format == ValueFormat::Bytes) {
    v.type = Value::Type::Text;
    static const char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (c.format == ValueFormat::String) {
        append_escaped(v.text, b[i].value);
      } else {
        if (i != 0) v.text += ' ';
        v.text += kHex[b[i].value >> 4];
        v.text += kHex[b[i].value & 15];
      }
    }
    return v;
  }
  std::size_t width = 2;
  if (c.format == ValueFormat::U8 || c.format == ValueFormat::S8) width = 1;
  if (c.format == ValueFormat::U32 || c.format == ValueFormat::S32) width = 4;
  // The width must match exactly; a u16 command with 1 or 3 data bytes gets no value instead of a
  // partial one.
  if (b.size() != width) return v;
  std::uint64_t raw = 0;
  for (std::size_t i = 0; i < width; ++i) {
    // Little-endian data are taken from the last byte down, so the bytes 34 12 become 0x1234.
    const std::size_t at = c.big_endian ? i : width - 1 - i;
    raw = (raw << 8) | b[at].value;
  }
  double x = 0;
  switch (c.format) {
    case ValueFormat::U8:
    case ValueFormat::U16:
    case ValueFormat::U32:
      x = static_cast<double>(raw);
      break;
    case ValueFormat::S8:
      x = static_cast<double>(signed_of(raw, 8));
      break;
    case ValueFormat::S16:
      x = static_cast<double>(signed_of(raw, 16));
      break;
    case ValueFormat::S32:
      x = static_cast<double>(signed_of(raw, 32));
      break;
    case ValueFormat::Linear11:
      // The low 11 bits are a signed mantissa, the top 5 a signed exponent of two: 0xF004 is 4
      // with exponent -2, which makes 1.
      x = std::ldexp(static_cast<double>(signed_of(raw & 0x7FF, 11)),
                     static_cast<int>(signed_of(raw >> 11, 5)));
      break;
    case ValueFormat::Linear16: {
      const int page = page_[t.address7];
      const std::int16_t mode =
          vout_mode_[t.address7][page < 0 ? kUnknownPage : static_cast<std::size_t>(page)];
      if (mode < 0 || (mode >> 5) != 0) return v;  // none seen, or not the linear mode
      // The exponent comes from the low 5 bits of VOUT_MODE for the current page, the data being
      // an unsigned mantissa: mode 0x17 is -9, so 0x0C00 (3072) gives 3072 / 512 = 6.
      x = std::ldexp(static_cast<double>(raw), static_cast<int>(signed_of(mode & 0x1F, 5)));
      break;
    }
    default:
      return v;
  }
  // The scale applies before the offset, which is therefore in the final unit: raw 15000 with
  // scale 0.02 and offset -273.15 gives 26.85.
  const double value = x * c.scale + c.offset;
  if (!std::isfinite(value)) return v;  // a scale too large: no number JSON could hold
  v.type = Value::Type::Number;
  v.number = value;
  return v;
}

}  // namespace i2c::analysis::smbus
