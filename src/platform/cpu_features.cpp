/*
 * Tells at run time whether AVX2 can be used, answering false for compilers and processors without
 * a test here.
 */
#include "platform/cpu_features.h"

#if defined(_MSC_VER) && !defined(__clang__)
#include <immintrin.h>
#include <intrin.h>
#endif

namespace i2c::platform {

bool cpu_has_avx2() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  return __builtin_cpu_supports("avx2");
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
  int regs[4];
  __cpuid(regs, 1);
  // _xgetbv is valid only once the OSXSAVE bit (27) is set; mask 6 requires both XMM and YMM
  // state.
  const bool os_saves_ymm = (regs[2] & (1 << 27)) != 0 && (_xgetbv(0) & 6) == 6;
  __cpuidex(regs, 7, 0);
  return os_saves_ymm && (regs[1] & (1 << 5)) != 0;
#else
  return false;
#endif
}

}  // namespace i2c::platform
