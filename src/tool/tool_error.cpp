#include "tool/tool_error.h"

namespace i2c::tool {

ToolError bad_input(const std::string& file, const std::string& place, const std::string& what) {
  return ToolError(ExitStatus::BadInput,
                   place.empty() ? file + ": " + what : file + ": " + place + ": " + what);
}

ToolError bad_usage(const std::string& what) {
  return ToolError(ExitStatus::BadUsage, what);
}

std::string at_byte(std::uint64_t offset) {
  return "byte " + std::to_string(offset);
}

std::string at_line(std::uint64_t line) {
  return "line " + std::to_string(line);
}

std::string in_quotes(std::string_view text) {
  std::string q;
  q.reserve(text.size() + 2);
  q += '"';
  q += text;
  q += '"';
  return q;
}

}  // namespace i2c::tool
