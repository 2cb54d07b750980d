/*
 * Reads descriptor 0 directly with _read, past the buffer of stdin, asking for INT_MAX bytes at
 * most.
 */
#include "platform/standard_input.h"

#include <fcntl.h>
#include <io.h>

#include <climits>

namespace i2c::platform {

void set_standard_input_binary() {
  _setmode(0, _O_BINARY);
}

long long read_standard_input(void* to, std::size_t count) {
  const unsigned n = count > INT_MAX ? INT_MAX : static_cast<unsigned>(count);
  return _read(0, to, n);
}

}  // namespace i2c::platform
