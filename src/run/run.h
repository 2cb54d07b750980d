// One run of the program: load the capture, create the outputs, decode, close, wait for a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "output/stream_writer.h"

namespace i2c {

struct RunSettings {
  bool rom_synthesis = false;
  std::FILE* console = stdout;
  StreamWriter::Passing console_passing = StreamWriter::Passing::InBlocks;
  std::function<void()> wait_for_key = [] {};
  // Captures of this length or more are read and decoded piece by piece instead of whole.
  std::int64_t whole_capture_limit = std::int64_t{1} << 31;
  std::size_t chunk_bytes = std::size_t{32} << 20;  // rounded down to even: no sample is split
};

// Works on the fixed file names in the current directory; the exit status is always 0.
int run_program(const RunSettings& settings);

}  // namespace i2c
