// One run of the program: read the capture, create the outputs, decode, close, wait for a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "io/stream_writer.h"

namespace i2c {

struct RunSettings {
  bool rom_synthesis = false;
  std::FILE* console = stdout;
  io::StreamWriter::Passing console_passing = io::StreamWriter::Passing::InBlocks;
  std::function<void()> wait_for_key = [] {};
  // The capture is read in pieces of this many bytes, rounded down to even so that no sample is
  // split, into one buffer that is reused and stays in the cache.
  std::size_t piece_bytes = std::size_t{1} << 20;
  // Captures of at least this many bytes are decoded on several threads, unless the console
  // passes each line on as it comes (a terminal): the output is the same either way. -1: from
  // the size the thread policy sets (cores/thread_policy.h).
  std::int64_t parallel_from_bytes = -1;
  // Threads that decode; 0: as many as the hardware runs at once. 1 decodes in this thread.
  unsigned decode_threads = 0;
  // Slices of the read grid in a block of the parallel decode (0: chosen by the capture's size).
  std::int64_t slices_per_block = 0;
  // The workers of a parallel decode read the capture in place where the system allows it;
  // false: they read it into buffers of their own.
  bool view_capture = true;
};

// Works on the fixed file names in the current directory; the exit status is always 0, and no
// exception leaves it.
int run_program(const RunSettings& settings) noexcept;

}  // namespace i2c
