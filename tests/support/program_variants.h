// The two built variants of the program, with ROM synthesis on and off; the test build makes the
// one not configured as i2c-decode-other-variant.
#pragma once

namespace i2c::testing {

struct Variant {
  const char* program;
  bool rom_synthesis;
};

inline constexpr Variant kVariants[] = {{I2C_PROGRAM, I2C_PROGRAM_ROM != 0},
                                        {I2C_OTHER_PROGRAM, I2C_PROGRAM_ROM == 0}};

}  // namespace i2c::testing
