/*
 * Pairs each failure's message with an exit status. File errors count as bad input and request
 * errors as bad usage, while a setting error is sorted by its kind and words its message through
 * option_of.
 */
#include "tool/tool_error.h"

namespace i2c::tool {

// An empty place drops out with its separator: "a.bin", "", "too short" gives "a.bin: too short".
ToolError bad_input(const std::string& file, const std::string& place, const std::string& what) {
  return ToolError(ExitStatus::BadInput,
                   place.empty() ? file + ": " + what : file + ": " + place + ": " + what);
}

ToolError bad_usage(const std::string& what) {
  return ToolError(ExitStatus::BadUsage, what);
}

ToolError tool_error_of(const io::FileError& error) {
  return ToolError(ExitStatus::BadInput, error.what());
}

ToolError tool_error_of(const io::RequestError& error) {
  return ToolError(ExitStatus::BadUsage, error.what());
}

ToolError tool_error_of(const capture::SettingError& error) {
  return ToolError(error.kind() == capture::SettingError::Kind::Request ? ExitStatus::BadUsage
                                                                        : ExitStatus::BadInput,
                   error.message(option_of));
}

std::string option_of(capture::Setting setting) {
  switch (setting) {
    case capture::Setting::Scl:
      return "--scl";
    case capture::Setting::Sda:
      return "--sda";
    case capture::Setting::Samplerate:
      return "--samplerate";
    case capture::Setting::Unitsize:
      return "--unitsize";
  }
  // Reached by a setting with no case above, which goes by its plain name.
  return capture::plain_name(setting);
}

}  // namespace i2c::tool
