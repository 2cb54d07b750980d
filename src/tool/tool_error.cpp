#include "tool/tool_error.h"

namespace i2c::tool {

ToolError bad_input(const std::string& file, const std::string& place, const std::string& what) {
  return ToolError(ExitStatus::BadInput,
                   place.empty() ? file + ": " + what : file + ": " + place + ": " + what);
}

ToolError bad_usage(const std::string& what) {
  return ToolError(ExitStatus::BadUsage, what);
}

}  // namespace i2c::tool
