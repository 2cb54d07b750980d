// Where a capture may be cut so that its parts, each decoded from a fresh start, give together
// the very events of one walk over the whole capture.
//
// A cut point is a sample p with SCL high and SDA low in sample p-2 and both lines high in samples
// p-1 and p. Why the whole state after sample p is the same whatever came before it:
// - Sample p-1 shows SDA risen since p-2 while SCL is high in both: a STOP, whatever the decoder's
//   state (a condition overrides every state) and whichever SameSample rule it reads by (SCL did
//   not rise there), as p-1 >= 1 is a sample the rules look at. The STOP is
//   offered, so the event log's last kind is STOP, whether it wrote the line or dropped it as a
//   repeat.
// - Sample p shows both lines high again, no change: no condition. The decoder stands in Idle
//   after the STOP, and Idle clears the transfer's phase, which ROM synthesis reads.
// - So after p: state Idle, phase None, previous levels both high, last kind STOP. The bit count
//   and the byte being assembled keep old values, but only AddressBits and DataBits read them,
//   and those are entered only through a START, which clears both first.
// A decoder started fresh at p takes p as its first sample, which only sets the previous levels
// (both high): it stands in the same state, provided its event log starts from STOP as the last
// kind. Nothing else qualifies in general: without the STOP the decoder may stand in the middle
// of a byte, and with a STOP but no idle sample after it the phase survives into a START.
#pragma once

#include <cstddef>

namespace i2c {

// Finds cut points in samples fed in order, piece after piece. A fresh finder knows no earlier
// sample, so the first two samples it is fed are never cut points.
class CutFinder {
 public:
  // The index, among the `count` little-endian sample words given, of the first cut point, or
  // `count` when there is none among them.
  std::size_t find(const unsigned char* words, std::size_t count);

 private:
  // 0: nothing seen that can begin a cut point; 1: the last sample had SDA low; 2: SDA low, then
  // one sample of both lines high.
  unsigned seen_ = 0;
};

}  // namespace i2c
