// The data bytes of one long transfer, kept in a temporary file until the transfer ends, so that
// memory stays bounded however many bytes a transfer holds (a clock on the wrong channel, with no
// STOP in gigabytes, makes one endless transfer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/transfers/bus_transfers.h"
#include "io/temporary_file.h"

namespace i2c::analysis {

class DataSpill {
 public:
  // Appends the bytes (value and acknowledge bit; the sample is not kept). The file is made in
  // the system's folder for temporary files on first use; throws an io::FileError when it cannot
  // be.
  void add(const std::vector<BusByte>& bytes);
  std::uint64_t count() const { return count_; }

  // Calls `chunk(bytes, n)` for every byte kept, in order, a bounded piece at a time; may be
  // called again for a second pass. No byte may be added after it.
  void for_each(const std::function<void(const BusByte* bytes, std::size_t n)>& chunk);

  // Forgets the bytes and removes the file.
  void clear();

 private:
  std::unique_ptr<io::TemporaryFile> file_;
  std::uint64_t count_ = 0;
};

}  // namespace i2c::analysis
