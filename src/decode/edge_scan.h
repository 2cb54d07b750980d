// Finding the samples in which the bus can do anything: those where SCL rises, or SDA changes
// while SCL is high (a START or STOP). In every other sample a byte or acknowledge bit being
// awaited stays as it is, so the decoder moves from one such edge to the next. (An idle decoder
// also acts on the first sample after a STOP; the decoder looks at that one itself.)
#pragma once

#include <cstddef>
#include <cstdint>

namespace i2c {

// Whether a sample shows an edge, given its bits 0 and 1 and those of the sample before it.
inline bool is_edge(unsigned levels, unsigned prev_levels) {
  return ((((levels ^ prev_levels) >> 1) | ~prev_levels) & levels & 1u) != 0;
}

// Writes the offsets from `from` of every sample in [from, to) that shows an edge, in order, and
// returns how many there are. `from` is at least 1 and `to - from` at most kEdgeSpan; `words`
// holds little-endian 16-bit samples, `offsets` room for kEdgeOffsetsRoom values (the collector
// may write a few past the last offset it returns).
inline constexpr std::size_t kEdgeSpan = std::size_t{1} << 14;
inline constexpr std::size_t kEdgeOffsetsRoom = kEdgeSpan + 4;
using EdgeCollectFn = std::size_t (*)(const unsigned char* words, std::size_t from, std::size_t to,
                                      std::uint32_t* offsets);

enum class ScanPath { Portable, Sse2 };

bool scan_path_available(ScanPath path);
// The fastest path this CPU runs; every path gives the same answer.
ScanPath best_scan_path();
EdgeCollectFn edge_collector(ScanPath path);

// Per-path collectors; the vector one is only present on x86-64.
std::size_t collect_edges_portable(const unsigned char* words, std::size_t from, std::size_t to,
                                   std::uint32_t* offsets);
std::size_t collect_edges_sse2(const unsigned char* words, std::size_t from, std::size_t to,
                               std::uint32_t* offsets);

// Shared by the collectors: appending the offsets of the set bits of a 64-sample mask at
// `base`, and collecting the last samples of a span one by one from `at` on.
std::size_t append_offsets(std::uint64_t mask, std::uint32_t base, std::uint32_t* offsets,
                           std::size_t n);
std::size_t collect_edges_tail(const unsigned char* words, std::size_t from, std::size_t at,
                               std::size_t to, std::uint32_t* offsets, std::size_t n);

}  // namespace i2c
