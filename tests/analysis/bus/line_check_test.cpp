// The look at the lines read: it goes on until the lines show enough, however late the traffic
// begins, within its bound in samples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/bus/line_check.h"
#include "support/capture_builder.h"

namespace i2c::analysis {
namespace {

using testing::CaptureBuilder;

capture::InputRead read_of(std::uint64_t samples) {
  capture::InputRead read;
  read.samples = samples;
  return read;
}

// Traffic after `idle` samples of a bus at rest, fed in pieces of 1 Mi samples as a reader does.
struct Fed {
  bool still_looking = true;
  std::vector<std::string> warnings;
};
Fed fed(std::uint64_t idle, int reads) {
  const std::string rest(std::size_t{2} << 20, '\x03');  // both lines high
  CaptureBuilder bus;
  for (int i = 0; i < reads; ++i) bus.random_read(0xa0, static_cast<std::uint8_t>(i), {1}).idle();
  const std::string traffic = bus.file_bytes();
  LineCheck check;
  Fed f;
  std::uint64_t samples = 0;
  for (; samples < idle && f.still_looking; samples += rest.size() / 2) {
    f.still_looking =
        check.take(reinterpret_cast<const unsigned char*>(rest.data()), rest.size() / 2);
  }
  if (f.still_looking) {
    f.still_looking =
        check.take(reinterpret_cast<const unsigned char*>(traffic.data()), traffic.size() / 2);
  }
  f.warnings = check.warnings(read_of(samples + traffic.size() / 2));
  return f;
}

TEST(LineCheck, TrafficThatBeginsLateIsSeenAndEnoughEndsTheLook) {
  // 17 Mi samples of a bus at rest, past the 2^24 samples once looked at, then 12 random reads
  // (24 acknowledged address bytes): no warning, and the look has ended.
  const Fed late = fed(std::uint64_t{17} << 20, 12);
  EXPECT_TRUE(late.warnings.empty()) << late.warnings.front();
  EXPECT_FALSE(late.still_looking);
  // Four reads, eight acknowledged address bytes: fewer than enough, so the look goes on.
  EXPECT_TRUE(fed(0, 4).still_looking);
  // A bus at rest all along warns; the look is bounded by kCheckSamples.
  const Fed none = fed(kCheckSamples + (std::uint64_t{1} << 20), 0);
  EXPECT_FALSE(none.still_looking);
  ASSERT_FALSE(none.warnings.empty());
  EXPECT_NE(none.warnings.front().find("never changes in the first " +
                                       std::to_string(kCheckSamples) + " samples"),
            std::string::npos)
      << none.warnings.front();
}

}  // namespace
}  // namespace i2c::analysis
