// Which console input events end the key wait.
#pragma once

#include <windows.h>

namespace i2c::platform {

enum class KeyOutcome {
  PassOver,             // key release, mouse, focus, size, or a modifier or lock key alone
  EndsWait,             // a key with a character, Ctrl+C included
  EndsWaitHoldsSecond,  // a special key: its second code ends the next wait at once
};

KeyOutcome classify_input(const INPUT_RECORD& record);

}  // namespace i2c::platform
