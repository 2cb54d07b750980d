/*
 * Moves violations from memory to a scratch store in fixed-size records and reads them back in the
 * order they were added. spill empties the held list each time it fills, so what is in the store
 * is older than what is still held; for_each relies on this and replays the store first.
 */
#include "analysis/timing/timing_violations.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace i2c::analysis {
namespace {

// A record: sample and measurement as 8 bytes each in the machine's order, then the parameter.
constexpr std::size_t kRecord = 17;

}  // namespace

void ViolationStore::spill() {
  // The store is made at the first spill, so a list that stays under its bound needs no scratch
  // space.
  if (!store_) {
    if (!scratch_) throw std::runtime_error("no room for the violations beyond memory");
    store_ = scratch_();
  }
  std::string bytes(held_list_.size() * kRecord, '\0');
  char* out = bytes.data();
  for (const TimingViolation& v : held_list_) {
    std::memcpy(out, &v.sample, 8);
    std::memcpy(out + 8, &v.samples, 8);
    out[16] = static_cast<char>(v.parameter);
    out += kRecord;
  }
  store_->write(bytes);
  spilled_ += held_list_.size();
  held_list_.clear();
}

void ViolationStore::for_each(const std::function<void(const TimingViolation&)>& each) {
  if (store_) {
    char partial[kRecord];
    std::size_t have = 0;
    std::uint64_t read = 0;
    const auto take = [&](const char* r) {
      TimingViolation v;
      std::memcpy(&v.sample, r, 8);
      std::memcpy(&v.samples, r + 8, 8);
      v.parameter = static_cast<TimingParameter>(static_cast<unsigned char>(r[16]));
      ++read;
      each(v);
    };
    // A piece may end inside a record. From a 40-byte piece two records are taken directly, and
    // the last 6 bytes wait in `partial` for 11 more from the next piece.
    store_->read_back([&](std::string_view piece) {
      while (!piece.empty()) {
        if (have == 0 && piece.size() >= kRecord) {
          take(piece.data());
          piece.remove_prefix(kRecord);
          continue;
        }
        const std::size_t n = std::min(kRecord - have, piece.size());
        std::memcpy(partial + have, piece.data(), n);
        have += n;
        piece.remove_prefix(n);
        if (have == kRecord) {
          take(partial);
          have = 0;
        }
      }
    });
    // Catches both whole records missing and a cut-off last one, though only after the records
    // that were read have been passed on.
    if (read != spilled_ || have != 0) {
      throw std::runtime_error("the scratch file of the violations ended early when read back");
    }
  }
  for (const TimingViolation& v : held_list_) each(v);
}

}  // namespace i2c::analysis
