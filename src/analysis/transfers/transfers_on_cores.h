// The transfers of a large capture of fixed-width samples listed on several threads, with the
// very bytes a listing in order gives. The capture is cut at cut points (decode/cut_points.h);
// each piece between two is decoded, assembled and formatted by a worker into chunks of a fixed
// pool, and one writer, the calling thread, passes the chunks on in capture order as they come.
//
// Why a piece's transfers are those of the whole walk: the assembler's only state is the
// transfer under way. At a cut point p, sample p-1 offers a STOP whatever came before, and a STOP
// ends the transfer under way and opens none; sample p offers nothing. So after p the assembler
// holds no transfer, as a fresh one does, and the decoder started fresh at p offers the events of
// the whole walk (with indices from p), so no transfer spans a cut point. The lister keeps nothing
// between transfers; the text format's counts are summed piece by piece, in order.
//
// The pieces are scheduled by the one engine (cores/cut_schedule.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "analysis/bus/line_check.h"
#include "analysis/bus/sample_slices.h"
#include "analysis/transfers/bus_transfers.h"
#include "analysis/transfers/transfer_formats.h"
#include "capture/sample_window.h"
#include "cores/thread_policy.h"
#include "io/block_output.h"

namespace i2c::analysis {

struct CorePlan {
  std::size_t slice_samples = 0;  // samples a read; 0: 256 Ki samples, at most 1 MiB of the file
  std::int64_t slices_per_block = 0;  // 0: as many as keep the blocks at most 4096, at least 2
  unsigned threads = 0;               // 0: as the thread policy gives (cores/thread_policy.h)
  std::uint64_t from_bytes = cores::kFromBytes;  // smaller inputs are listed in order
  std::size_t chunk_bytes = std::size_t{128} << 10;
  std::size_t pool_bytes = std::size_t{12} << 20;
  // Data bytes of a transfer held by a worker before the rest goes to a temporary file.
  std::size_t held_data_bytes = std::size_t{1} << 14;
  // Where each worker reads from; by default the file the input opened, at each slice's place.
  std::function<std::unique_ptr<SliceReader>(std::size_t most_samples)> open;
};

struct CoreListing {
  TransferFormatKind kind = TransferFormatKind::Text;
  std::optional<unsigned> only_address;
  capture::ReadProgress progress;  // bytes of the capture written out so far, and all of them
  // Instead of the listing, each transfer as the assembler hands it over, as a record
  // (transfer_records.h).
  bool records = false;
  SameSample same_sample = SameSample::Condition;
  capture::SampleRange window = {};  // only the transfers that start in it (not for records)
};

// The workers the plan gives for this input: below 2, list it in order instead. Fewer may start
// when threads or their memory cannot be had.
unsigned core_workers(const FixedWidthInput& input, const CorePlan& plan);

// Writes the listing to `out` (begin, the records, end) as TransferLister over read_transfers
// with `format` would, and gives what read_checked gives. A read that fails throws, in capture
// order, what read_input throws, after the transfers before that place. Empty, with nothing
// written, when not one worker could be started: the caller lists in order then.
std::optional<CheckedRead> list_on_cores(const FixedWidthInput& input, TransferFormat& format,
                                         const CoreListing& listing, io::BlockOutput& out,
                                         const CorePlan& plan = {});

// Hands the transfers to `handler` on the calling thread, in capture order, as read_transfers
// with `plan.held_data_bytes` as piece_bytes would, and gives what it gives; they are decoded
// and assembled on the workers. A read that fails throws as list_on_cores does, after the
// transfers before that place. Empty, with no transfer handed, as list_on_cores.
std::optional<CheckedRead> read_transfers_on_cores(const FixedWidthInput& input,
                                                   const TransferAssembler::Handler& handler,
                                                   const capture::ReadProgress& progress,
                                                   const CorePlan& plan = {},
                                                   SameSample same_sample = SameSample::Condition);

// The transfers of any input to `handler` in capture order, as read_transfers gives them: a large
// file of fixed-width samples decoded on every core as read_transfers_on_cores does (unless
// `in_order`), anything else, or when no thread is to be had, in order. `reading.began` is told
// once, before the first transfer; `reading.piece_bytes` serves as the plan's held_data_bytes.
CheckedRead read_transfers_quickly(const capture::CaptureInput& input, capture::InputFormat format,
                                   const TransferAssembler::Handler& handler,
                                   const TransferReading& reading, CorePlan plan = {},
                                   bool in_order = false);

}  // namespace i2c::analysis
