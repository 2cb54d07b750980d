// A window near the end of a large capture reached quickly: the decode starts at the last cut
// point (decode/cut_points.h) at or before the window instead of the capture's first sample, and
// ends at the first cut point at or after its end, since a walk from there gives the very events
// of a walk from the beginning. Only for fixed-width samples read under the control file's rule
// (SameSample::Condition), for which the cut points hold.
#pragma once

#include <cstdint>

#include "analysis/bus/line_check.h"
#include "analysis/bus/sample_slices.h"
#include "analysis/transfers/bus_transfers.h"
#include "capture/sample_window.h"

namespace i2c::analysis {

// The last cut point at or before `sample`, or 0 when there is none; reads back from it in pieces.
std::uint64_t cut_point_before(const FixedWidthInput& input, std::uint64_t sample);

// The transfers of the samples from cut point `first` (or 0) on, to `handler`, up to the first cut
// point at or after `until` (or the end); the lines are checked over the capture's first samples
// as read_checked checks them.
CheckedRead read_transfers_from(const FixedWidthInput& input, std::uint64_t first,
                                std::uint64_t until, const TransferAssembler::Handler& handler,
                                const TransferReading& reading);

}  // namespace i2c::analysis
