// The decoding rules written as plainly as possible, one sample at a time, with their own event
// log and image writing. The product's decoder must give exactly the same bytes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace i2c::testing {

struct ReferenceOutputs {
  std::FILE* console;
  std::FILE* control_file;  // binary stream: the walker writes CR LF itself
  std::FILE* image_file;
  // When set, every event offered (before the repeat rule) is noted as "kind@sample ".
  std::string* offered = nullptr;
};

// Returns false when an image write failed and the walk stopped there.
bool reference_walk(const unsigned char* words, std::size_t count, bool rom_synthesis,
                    const ReferenceOutputs& out);

}  // namespace i2c::testing
