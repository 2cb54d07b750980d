// Where analyses keep what outgrows memory: a scratch file written once and read back, supplied
// by the caller (a file beside the output for the tool, memory in tests).
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace i2c::analysis {

class ScratchStore {
 public:
  virtual ~ScratchStore() = default;
  virtual void write(std::string_view bytes) = 0;
  // Hands everything written, in order, to `sink` in pieces; no write follows.
  virtual void read_back(const std::function<void(std::string_view)>& sink) = 0;
};

// Makes a store when the first one is needed; may throw when it cannot.
using ScratchMaker = std::function<std::unique_ptr<ScratchStore>()>;

}  // namespace i2c::analysis
