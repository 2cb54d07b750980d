// Fewer processors for a while: the affinity mask cut to the first few processors of the mask
// it had, and set back when the limit ends. On POSIX systems the mask is the calling thread's,
// and the programs it starts inherit it; on Windows, the process's.
#pragma once

namespace i2c::testing {

class ProcessorLimit {
 public:
  explicit ProcessorLimit(unsigned most);
  ~ProcessorLimit();
  ProcessorLimit(const ProcessorLimit&) = delete;
  ProcessorLimit& operator=(const ProcessorLimit&) = delete;

  // The processors of the mask before, and now; both 0 when the mask could not be read or set.
  unsigned before() const { return before_; }
  unsigned now() const { return now_; }

 private:
  unsigned before_ = 0;
  unsigned now_ = 0;
  alignas(8) unsigned char saved_[128] = {};  // the mask as it was
};

}  // namespace i2c::testing
