// The thread policy counts the processors the process may run on, not those the machine has:
// under a narrower affinity mask (taskset -c 0,1) a large input gets that many threads.
#include <gtest/gtest.h>

#include "cores/thread_policy.h"
#include "support/processor_limit.h"

namespace i2c::testing {
namespace {

TEST(ThreadPolicy, FollowsTheAffinityMask) {
  cores::ThreadWish large;
  large.bytes = std::uint64_t{1} << 30;
  const unsigned all = cores::threads_for(large);
  for (const unsigned most : {1u, 2u}) {
    SCOPED_TRACE(most);
    const ProcessorLimit limit(most);
    if (limit.now() == 0) GTEST_SKIP() << "the affinity mask cannot be set here";
    if (limit.before() <= most) continue;  // no narrower than it was
    EXPECT_EQ(cores::usable_cores(), most);
    EXPECT_EQ(cores::threads_for(large), most);
    cores::ThreadWish asked = large;
    asked.asked = 3;
    EXPECT_EQ(cores::threads_for(asked), 3u) << "threads asked for are had whatever the mask";
  }
  EXPECT_EQ(cores::threads_for(large), all) << "the mask was not set back";
}

}  // namespace
}  // namespace i2c::testing
