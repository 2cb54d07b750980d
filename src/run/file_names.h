// The files a run works on, in the current folder: the capture it decodes, the control file it
// writes the events to and, with ROM synthesis on, the image file of the memory rebuilt.
#pragma once

namespace i2c {

inline constexpr const char* kCaptureFileName = "tmp_ravu.bin";
inline constexpr const char* kControlFileName = "I2C_ctl.txt";
inline constexpr const char* kImageFileName = "I2C_data.bin";

}  // namespace i2c
