// Decodes capture bytes into console, control file and image bytes, either with the product's
// decoder and outputs or with the plain reference walker, so the two can be compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cores/slice_reader.h"
#include "decode/edge_scan.h"

namespace i2c::testing {

struct DecodedBytes {
  std::string console;
  std::string control;
  std::string image;
  std::string offered;  // every event offered, with the index of its sample: "kind@sample "
  bool operator==(const DecodedBytes&) const = default;
};

// `piece_samples` feeds the decoder that many samples at a time (0: all at once);
// `block_size` is the output writers' block.
DecodedBytes decode_with_product(const std::string& capture, bool rom_synthesis,
                                 ScanPath scan_path = best_scan_path(),
                                 std::size_t piece_samples = 0,
                                 std::size_t block_size = std::size_t{1} << 20);
DecodedBytes decode_with_reference(const std::string& capture, bool rom_synthesis);

// The capture cut at every cut point, each part decoded by a decoder of its own into chunks of
// room for `chunk_events` events, the chunks then written in capture order.
// No events are noted in `offered`.
DecodedBytes decode_cut_at_every_cut_point(const std::string& capture, bool rom_synthesis,
                                           std::size_t chunk_events);

struct ParallelSetup {
  unsigned threads = 4;
  std::size_t slice_bytes = 64;  // of the read grid
  std::int64_t slices_per_block = 4;
  std::size_t chunk_events = 256;
  std::size_t line_bytes = 40;   // of each worker's room for the lines it writes at places
  std::size_t chunk_memory = 0;  // 0: as few chunks as the decode allows
  // The first slice of the grid that cannot be read, and every one after it; -1: none.
  std::int64_t unreadable_from = -1;
  // The console, the control file: a file written at places, not a stream in order.
  bool console_placed = false;
  bool control_placed = false;
};

// The parallel decode of a run over the capture held in memory. `read_all` tells whether it
// read every piece. No events are noted in `offered`.
DecodedBytes decode_in_parallel(const std::string& capture, bool rom_synthesis,
                                const ParallelSetup& setup, bool* read_all = nullptr);
// The same with the workers' own readers of a capture of `length` bytes; `setup.threads` and
// `setup.unreadable_from` are not used.
DecodedBytes decode_in_parallel(std::vector<std::unique_ptr<cores::SliceSource>> readers,
                                std::int64_t length, bool rom_synthesis, const ParallelSetup& setup,
                                bool* read_all = nullptr);

}  // namespace i2c::testing
