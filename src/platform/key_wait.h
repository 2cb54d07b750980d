// The console key wait that ends every run.
#pragma once

namespace i2c::platform {

// Waits for one key press on the console, without echo; returns at once when there is no console
// to read from.
void wait_for_key();

}  // namespace i2c::platform
