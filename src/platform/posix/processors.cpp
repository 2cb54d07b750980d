#include <sched.h>

#include <cerrno>
#include <cstddef>
#include <thread>

#include "platform/processors.h"

namespace i2c::platform {

unsigned usable_processors() {
#if defined(__linux__)
  // The mask is read in sets of growing size: a machine may have more than a cpu_set_t holds.
  for (std::size_t count = CPU_SETSIZE; count <= (std::size_t{1} << 20); count *= 2) {
    cpu_set_t* set = CPU_ALLOC(count);
    if (set == nullptr) return 0;
    const std::size_t size = CPU_ALLOC_SIZE(count);
    CPU_ZERO_S(size, set);
    const bool read = sched_getaffinity(0, size, set) == 0;
    const int usable = read ? CPU_COUNT_S(size, set) : 0;
    const int error = errno;
    CPU_FREE(set);
    if (read) return usable > 0 ? static_cast<unsigned>(usable) : 0;
    if (error != EINVAL) return 0;
  }
  return 0;
#else
  return std::thread::hardware_concurrency();
#endif
}

}  // namespace i2c::platform
