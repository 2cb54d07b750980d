// Whether the text readers' SSE2 loops are built: GCC and clang say that SSE2 is there with
// __SSE2__, MSVC on x64 (which always has it) with _M_X64. A build without it (-mno-sse2) takes
// the plain loops.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#define I2C_SSE2 1
#include <emmintrin.h>
#endif
