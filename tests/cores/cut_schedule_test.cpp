// The cut-point lookup from any sample: the first cut point at or after it, as one finder fed the
// whole capture from its start finds them, whatever the slices it reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cores/cut_schedule.h"
#include "decode/cut_points.h"
#include "support/random_capture.h"

namespace i2c::testing {
namespace {

TEST(FindCut, FirstCutPointAtOrAfterAnySample) {
  const std::string capture = random_traffic_capture(5, 20);
  const auto* words = reinterpret_cast<const unsigned char*>(capture.data());
  const std::uint64_t count = capture.size() / 2;
  std::vector<std::uint64_t> cuts;
  CutFinder finder;
  for (std::uint64_t at = 0; at < count;) {
    const std::size_t found = finder.find(words + 2 * at, static_cast<std::size_t>(count - at));
    if (found == count - at) break;
    cuts.push_back(at + found);
    at += found + 1;
  }
  ASSERT_GT(cuts.size(), 3u);
  const auto read = [&](std::uint64_t first, std::size_t n) {
    cores::SliceWords r;
    r.words = words + 2 * first;
    r.count = n;
    return r;
  };
  for (const std::size_t slice : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    std::size_t next = 0;
    for (std::uint64_t from = 0; from <= count; ++from) {
      while (next < cuts.size() && cuts[next] < from) ++next;
      const std::uint64_t expected = next < cuts.size() ? cuts[next] : count;
      ASSERT_EQ(cores::find_cut(read, from, count, slice), expected)
          << "from " << from << ", slices of " << slice;
    }
  }
}

}  // namespace
}  // namespace i2c::testing
