#include "platform/arguments.h"

namespace i2c::platform {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace i2c::platform
