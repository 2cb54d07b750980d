// Transfers read as SMBus transactions: a transfer, or a write transfer ended by a repeated START
// together with the read transfer to the same address that follows it. Each is given its kind,
// command, data, PEC verdict and, where a profile names the command, its name and value.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/smbus/smbus_profile.h"
#include "analysis/transfers/bus_transfers.h"
#include "analysis/transfers/data_spill.h"

namespace i2c::analysis::smbus {

enum class PecMode : std::uint8_t { Auto, On, Off };
enum class Pec : std::uint8_t { None, Ok, Bad };
enum class Nack : std::uint8_t { None, Address, Data };

std::string_view pec_name(Pec pec);     // "ok", "bad", "none"
std::string_view nack_name(Nack nack);  // "address", "data", ""

struct SmbusSetup {
  PecMode pec = PecMode::Auto;
  const Profile* every = nullptr;             // for every address --device does not give
  std::array<const Profile*, 128> devices{};  // by 7-bit address
  std::optional<unsigned> only_address;

  const Profile* profile_of(unsigned address7) const {
    return devices[address7] != nullptr ? devices[address7] : every;
  }
};

// The data bytes of one direction of a transaction, in memory while few, the rest of a long one
// in a temporary file, so that memory stays bounded.
class BytePart {
 public:
  using Chunk = std::function<void(const BusByte* bytes, std::size_t n)>;

  void add(const std::vector<BusByte>& bytes);
  std::uint64_t size() const { return count_; }
  std::uint64_t nacks() const { return nacks_; }
  std::uint8_t first(std::size_t i) const { return first_[i]; }  // i < 2, i < size()
  std::uint8_t last() const { return last_; }
  std::uint64_t last_sample() const { return last_sample_; }  // where the last byte was taken
  // The bytes [from, to) in order, a bounded piece at a time.
  void for_each(std::uint64_t from, std::uint64_t to, const Chunk& chunk);
  void clear();

 private:
  std::vector<BusByte> held_;
  DataSpill spill_;
  std::uint64_t count_ = 0;
  std::uint64_t nacks_ = 0;
  std::array<std::uint8_t, 2> first_{};
  std::uint8_t last_ = 0;
  std::uint64_t last_sample_ = 0;
};

struct ByteRange {
  BytePart* part = nullptr;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::uint64_t size() const { return to - from; }
  void for_each(const BytePart::Chunk& chunk) const {
    if (part != nullptr && to > from) part->for_each(from, to, chunk);
  }
};

struct Value {
  enum class Type : std::uint8_t { None, Number, Text } type = Type::None;
  double number = 0;
  std::string text;  // a string format's bytes, outside printable ASCII as \xNN
};

struct Transaction {
  std::uint64_t start = 0;  // the first START's sample
  std::uint64_t end = 0;    // the end of the last transfer
  unsigned address7 = 0;
  Kind kind = Kind::QuickCommand;
  std::optional<std::uint8_t> command;
  ByteRange write;  // written after the command, without count and PEC
  ByteRange read;   // read, without count and PEC
  Pec pec = Pec::None;
  std::uint64_t pec_sample = 0;  // where the PEC byte was taken, when there is one
  Nack nack = Nack::None;
  const Command* named = nullptr;  // the profile's entry for the command
  Value value;
};

// Takes the transfers of a capture in order, whole or in pieces (TransferAssembler's), and hands
// each transaction over once its last transfer has ended.
class TransactionReader {
 public:
  using Handler = std::function<void(const Transaction&)>;
  TransactionReader(const SmbusSetup& setup, Handler handler);
  // Not copyable: the transaction handed over points into it.
  TransactionReader(const TransactionReader&) = delete;
  TransactionReader& operator=(const TransactionReader&) = delete;

  void take(const Transfer& t);
  // The capture has ended: a write waiting for a read after its repeated START is handed over.
  void finish();

  std::uint64_t without_address() const { return without_address_; }

 private:
  struct Open {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    unsigned address7 = 0;
    std::optional<BusByte> write_address;
    std::optional<BusByte> read_address;
    BytePart written;
    BytePart read;
  };

  void hand_over();
  std::uint8_t pec_of_all_but_last();
  void follow_pmbus_state(const Transaction& t);
  Value value_of(const Transaction& t, const Command& c, const ByteRange& data);

  const SmbusSetup& setup_;
  Handler handler_;
  Open open_;
  bool is_open_ = false;
  bool waiting_ = false;      // open_ is a write ended by a repeated START
  bool skipping_ = false;     // the rest of a transfer without address
  bool in_transfer_ = false;  // pieces of the current transfer are still to come
  std::uint64_t without_address_ = 0;
  // PMBus: each device's PAGE (-1 before one is seen) and VOUT_MODE by page (256: page unknown).
  std::array<int, 128> page_;
  std::vector<std::array<std::int16_t, 257>> vout_mode_;  // -1: none seen
  Transaction t_;
  std::vector<BusByte> value_bytes_;
};

}  // namespace i2c::analysis::smbus
