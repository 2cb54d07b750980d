#include <windows.h>

#include <bit>
#include <cstdint>

#include "platform/processors.h"

namespace i2c::platform {

unsigned usable_processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  // Both masks are 0 when the process's threads run in several processor groups.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0) {
    return 0;
  }
  return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
}

}  // namespace i2c::platform
