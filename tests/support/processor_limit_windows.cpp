/*
 * Handles the process's mask as an integer: its lowest set bits go into a second mask, and saved_
 * and the counts are filled only after that one is accepted, so now_ at 0 means nothing to
 * restore.
 */
#include <windows.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "support/processor_limit.h"

namespace i2c::testing {

ProcessorLimit::ProcessorLimit(unsigned most) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0) return;
  DWORD_PTR limited = 0;
  unsigned kept = 0;
  // A mask of 1101 in binary with most 2 is cut to 0101.
  for (unsigned bit = 0; bit < 8 * sizeof process && kept < most; ++bit) {
    const DWORD_PTR one = DWORD_PTR{1} << bit;
    if ((process & one) == 0) continue;
    limited |= one;
    ++kept;
  }
  if (kept == 0 || SetProcessAffinityMask(GetCurrentProcess(), limited) == 0) return;
  std::memcpy(saved_, &process, sizeof process);
  before_ = static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  now_ = kept;
}

ProcessorLimit::~ProcessorLimit() {
  if (now_ == 0) return;
  DWORD_PTR process = 0;
  std::memcpy(&process, saved_, sizeof process);
  SetProcessAffinityMask(GetCurrentProcess(), process);
}

}  // namespace i2c::testing
