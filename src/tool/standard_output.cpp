/*
 * Treats a short write and a failed flush alike, since buffered bytes may fail only when flushed;
 * errno then picks which exception is thrown.
 */
#include "tool/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tool/tool_error.h"

namespace i2c::tool {

void write_standard_output(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
      std::fflush(stdout) == 0) {
    return;
  }
  if (errno == EPIPE) throw OutputClosed{};
  throw bad_input("standard output", "", std::string("cannot write: ") + std::strerror(errno));
}

}  // namespace i2c::tool
