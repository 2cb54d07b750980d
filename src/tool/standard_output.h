// Standard output for listings written as they are made.
#pragma once

#include <string_view>

namespace i2c::tool {

// Writes and flushes `bytes`. A reader that went away (`| head`) ends the work: by SIGPIPE by
// default, or, where that is ignored, by OutputClosed; any other failure is bad input naming
// standard output.
void write_standard_output(std::string_view bytes);

}  // namespace i2c::tool
