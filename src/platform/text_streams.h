// How text streams store a line feed on this platform.
#pragma once

namespace i2c::platform {

#if defined(_WIN32)
inline constexpr bool kTextStreamsStoreCrLf = true;
#else
inline constexpr bool kTextStreamsStoreCrLf = false;
#endif

}  // namespace i2c::platform
