// The last step of every handler of a signal that ends the process, after its clean-up: the
// signal's own default action, as if it had never been caught.
#pragma once

namespace i2c::platform {

// Async-signal-safe; keeps errno as it was, should the process live on (a signal whose default
// is to be ignored).
void end_by_default(int signal_number);

}  // namespace i2c::platform
