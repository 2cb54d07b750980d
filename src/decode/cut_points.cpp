/*
 * Matches the levels 1, 3, 3 in consecutive samples, with progress kept in seen_ so a match may
 * span two calls.
 */
#include "decode/cut_points.h"

namespace i2c {

std::size_t CutFinder::find(const unsigned char* words, std::size_t count) {
  unsigned seen = seen_;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned levels = words[2 * i] & 3u;
    if (levels == 3u) {
      if (seen == 2) {
        seen_ = 0;
        return i;
      }
      // From 0, high lines stay at 0.
      seen = seen == 1 ? 2 : 0;
    } else {
      seen = levels == 1u ? 1 : 0;
    }
  }
  seen_ = seen;
  return count;
}

}  // namespace i2c
