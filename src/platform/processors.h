// The processors this process may run on: those of its CPU affinity mask (taskset, a container's
// cpuset, start /affinity), which may be fewer than the machine has.
#pragma once

namespace i2c::platform {

// How many there are; 0 when the system does not say.
unsigned usable_processors();

}  // namespace i2c::platform
