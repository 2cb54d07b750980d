/*
 * Narrows the affinity mask of the calling thread on Linux and puts it back from saved_; both
 * early returns leave now_ at 0, which tells the destructor to change nothing. Elsewhere no mask
 * is touched.
 */
#include <sched.h>

#include <cstring>

#include "support/processor_limit.h"

namespace i2c::testing {

#if defined(__linux__)
static_assert(sizeof(cpu_set_t) <= 128, "the saved mask holds a cpu_set_t");

ProcessorLimit::ProcessorLimit(unsigned most) {
  cpu_set_t old_set;
  CPU_ZERO(&old_set);
  if (sched_getaffinity(0, sizeof old_set, &old_set) != 0) return;
  cpu_set_t new_set;
  CPU_ZERO(&new_set);
  unsigned kept = 0;
  // With processors 2, 3 and 5 allowed and most 2, it keeps 2 and 3.
  for (int cpu = 0; cpu < CPU_SETSIZE && kept < most; ++cpu) {
    if (!CPU_ISSET(cpu, &old_set)) continue;
    CPU_SET(cpu, &new_set);
    ++kept;
  }
  if (kept == 0 || sched_setaffinity(0, sizeof new_set, &new_set) != 0) return;
  std::memcpy(saved_, &old_set, sizeof old_set);
  before_ = static_cast<unsigned>(CPU_COUNT(&old_set));
  now_ = kept;
}

ProcessorLimit::~ProcessorLimit() {
  if (now_ == 0) return;
  cpu_set_t old_set;
  std::memcpy(&old_set, saved_, sizeof old_set);
  sched_setaffinity(0, sizeof old_set, &old_set);
}
#else
ProcessorLimit::ProcessorLimit(unsigned) {}
ProcessorLimit::~ProcessorLimit() = default;
#endif

}  // namespace i2c::testing
