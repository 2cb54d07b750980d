/*
 * Redraws a single line in place on standard error, no more than about five times a second, and
 * blanks it when the work ends or the object is destroyed.
 */
#include "tool/progress.h"

#include <cstdio>

#include "platform/terminal.h"

namespace i2c::tool {

Progress::Progress(std::string label, std::uint64_t total_bytes)
    : label_(std::move(label)), total_(total_bytes), enabled_(platform::is_terminal(stderr)) {}

Progress::~Progress() {
  finish();
}

void Progress::update(std::uint64_t done_bytes) {
  if (!enabled_) return;
  const auto now = Clock::now();
  // The one-second wait also keeps `seconds` well away from zero for the division below.
  if (now - started_ < std::chrono::seconds(1) ||
      now - last_shown_ < std::chrono::milliseconds(200)) {
    return;
  }
  last_shown_ = now;
  shown_ = true;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  const double mib = 1024.0 * 1024.0;
  const auto done = static_cast<double>(done_bytes);
  // A total of 0 means the size is unknown, so no percentage is computed.
  if (total_ != 0) {
    const auto total = static_cast<double>(total_);
    std::fprintf(stderr, "\r%s: %.0f of %.0f MiB (%.0f%%), %.0f MiB/s   ", label_.c_str(),
                 done / mib, total / mib, 100.0 * done / total, done / mib / seconds);
  } else {
    std::fprintf(stderr, "\r%s: %.0f MiB, %.0f MiB/s   ", label_.c_str(), done / mib,
                 done / mib / seconds);
  }
  std::fflush(stderr);
}

void Progress::finish() {
  if (!shown_) return;
  shown_ = false;
  // Pads an empty string to the label's width plus 60, overwriting the old text with spaces.
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(label_.size()) + 60, "");
  std::fflush(stderr);
}

}  // namespace i2c::tool
