// What the CPU offers beyond the compiler's baseline.
#pragma once

namespace i2c::platform {

// True when the CPU and the operating system both support AVX2.
bool cpu_has_avx2();

}  // namespace i2c::platform
