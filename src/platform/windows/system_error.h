// The system's own words for a Windows error code, for messages.
#pragma once

#include <string>

namespace i2c::platform {

// FormatMessage's text without its final period and line end; "error N" when it has none.
std::string system_error_text(unsigned long code);

}  // namespace i2c::platform
