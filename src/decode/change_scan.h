// Finding the next sample whose SCL/SDA levels differ from the current ones. Between two such
// changes nothing can happen on the bus, so the decoder jumps from change to change.
#pragma once

#include <cstddef>

namespace i2c {

// Returns the index of the first sample in [from, count) whose bits 0 and 1 differ from `level`,
// or `count` when there is none. `words` holds little-endian 16-bit samples.
using ChangeScanFn = std::size_t (*)(const unsigned char* words, std::size_t from,
                                     std::size_t count, unsigned level);

enum class ScanPath { Portable, Sse2, Avx2 };

bool scan_path_available(ScanPath path);
// The fastest path this CPU runs; every path gives the same answer.
ScanPath best_scan_path();
ChangeScanFn change_scanner(ScanPath path);

// Per-path scanners; the vector ones are only present on x86.
std::size_t find_change_portable(const unsigned char* words, std::size_t from, std::size_t count,
                                 unsigned level);
std::size_t find_change_sse2(const unsigned char* words, std::size_t from, std::size_t count,
                             unsigned level);
std::size_t find_change_avx2(const unsigned char* words, std::size_t from, std::size_t count,
                             unsigned level);

}  // namespace i2c
