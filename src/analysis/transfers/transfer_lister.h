// Takes the transfers of a capture, whole or in pieces, and writes those wanted in a format: the
// pieces of a long transfer wait in a DataSpill until its last one comes.
#pragma once

#include <cstdint>
#include <optional>

#include "analysis/transfers/bus_transfers.h"
#include "analysis/transfers/data_spill.h"
#include "analysis/transfers/transfer_formats.h"
#include "capture/sample_window.h"
#include "io/block_output.h"

namespace i2c::analysis {

class TransferLister {
 public:
  // `only_address`: keep only the transfers to this 7-bit address; `window`: only those that start
  // in it. `each_line`: send every record at once (for a person watching a terminal) rather than a
  // block at a time.
  TransferLister(TransferFormat& format, io::BlockOutput& out, std::optional<unsigned> only_address,
                 bool each_line = false, capture::SampleRange window = {})
      : format_(format), out_(out), only_(only_address), each_line_(each_line), window_(window) {}

  // For TransferAssembler's handler.
  void take(const Transfer& t);

 private:
  TransferFormat& format_;
  io::BlockOutput& out_;
  std::optional<unsigned> only_;
  bool each_line_;
  capture::SampleRange window_;
  DataSpill spill_;
};

}  // namespace i2c::analysis
