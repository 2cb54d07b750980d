// Errors of i2c-capture: one line for standard error and the exit status that goes with it.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

#include "capture/setting_error.h"
#include "io/file_error.h"

namespace i2c::tool {

enum class ExitStatus : int {
  Ok = 0,
  BadInput = 1,  // the input, or the environment, would not do: unreadable, malformed, unwritable
  BadUsage = 2,  // the command line would not do
};

class ToolError : public std::runtime_error {
 public:
  ToolError(ExitStatus status, const std::string& message)
      : std::runtime_error(io::printable(message)), status_(status) {}
  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_;
};

// The reader of standard output went away (`| head`): the work ends at once, quietly, with
// ExitStatus::BadInput, as a closed pipe ends it where SIGPIPE is not ignored.
struct OutputClosed {};

// "FILE: PLACE: WHAT", or "FILE: WHAT" when the place is empty. A place is a byte offset, a line,
// or a member of an archive, as the format has them.
ToolError bad_input(const std::string& file, const std::string& place, const std::string& what);
ToolError bad_usage(const std::string& what);

// Runs `work`, which reads `file`: memory running out there is bad input naming the file.
template <typename Work>
auto reading(const std::string& file, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    throw bad_input(file, "", "out of memory while reading it");
  }
}

// The errors of the layers below as i2c-capture reports them: the message, with every setting
// named by its option, and the exit status.
ToolError tool_error_of(const io::FileError& error);
ToolError tool_error_of(const io::RequestError& error);
ToolError tool_error_of(const capture::SettingError& error);
std::string option_of(capture::Setting setting);  // "--scl"

}  // namespace i2c::tool
