// A progress line on standard error for long work: bytes done of the total and the rate. Shown
// only when standard error is a terminal, and only once the work has taken about a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace i2c::tool {

class Progress {
 public:
  Progress(std::string label, std::uint64_t total_bytes);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Cheap enough to call for every piece read.
  void update(std::uint64_t done_bytes);
  void update(std::uint64_t done_bytes, std::uint64_t total_bytes) {
    total_ = total_bytes;
    update(done_bytes);
  }
  // Clears the line, so what follows starts on a clean one.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;

  std::string label_;
  std::uint64_t total_;
  bool enabled_;
  bool shown_ = false;
  Clock::time_point started_ = Clock::now();
  Clock::time_point last_shown_ = started_;
};

}  // namespace i2c::tool
