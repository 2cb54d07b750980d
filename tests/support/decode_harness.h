// Decodes capture bytes into console, control file and image bytes, either with the product's
// decoder and outputs or with the plain reference walker, so the two can be compared.
#pragma once

#include <cstddef>
#include <string>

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

}  // namespace i2c::testing
