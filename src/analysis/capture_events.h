// A capture file decoded, streaming: every event the bus decoder offers goes to a sink.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "decode/event_sink.h"

namespace i2c::analysis {

// Decodes `capture`, a capture file of ours, into `sink`. Calls `progress(bytes_done)` after each
// piece read. Returns the number of samples. Throws an io::FileError naming the file when it
// cannot be read.
std::uint64_t read_events(const std::filesystem::path& capture, EventSink& sink,
                          const std::function<void(std::uint64_t)>& progress = {});

}  // namespace i2c::analysis
