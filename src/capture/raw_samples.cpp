#include "capture/readers.h"
#include "tool/tool_error.h"

namespace i2c::capture {

ReadSummary read_raw_samples(const std::filesystem::path& input, const ReadOptions&, CaptureWriter&,
                             const ReadProgress&) {
  throw tool::bad_input(input.string(), "", "this format is not read yet");
}

}  // namespace i2c::capture
