// The listing of the transfers of any input, read the quickest way the input allows: a late
// window of a file of fixed-width samples from the cut point before it, a large such file on
// every core, anything else in order. Each gives the same bytes.
#pragma once

#include <cstddef>
#include <optional>

#include "analysis/bus/line_check.h"
#include "analysis/transfers/transfer_formats.h"
#include "capture/capture_input.h"
#include "capture/sample_window.h"
#include "io/block_output.h"

namespace i2c::analysis {

struct ListingSettings {
  TransferFormatKind kind = TransferFormatKind::Text;
  std::optional<unsigned> only_address;  // keep only the transfers to this 7-bit address
  capture::SampleWindow window;          // and only those that start in it
  SameSample same_sample = SameSample::Condition;
  unsigned threads = 0;    // as CorePlan's
  bool each_line = false;  // a person watches it come: in order, each record sent at once
  // Data bytes of one transfer held in memory when read in order; a longer one keeps the rest in
  // a file.
  std::size_t held_data_bytes = std::size_t{1} << 18;
};

// Writes the listing to `out` (begin, the records, end), sending what each piece of the input gave
// before `progress` hears of it, and gives what read_checked gives.
CheckedRead list_transfers(const capture::CaptureInput& input, capture::InputFormat format,
                           const ListingSettings& settings, io::BlockOutput& out,
                           const capture::ReadProgress& progress);

}  // namespace i2c::analysis
