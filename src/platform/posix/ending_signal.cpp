#include "platform/posix/ending_signal.h"

#include <signal.h>

#include <cerrno>

namespace i2c::platform {

void end_by_default(int signal_number) {
  const int saved_errno = errno;
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
  // Blocked while its handler runs: let it through now, rather than when the handler returns.
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  errno = saved_errno;
}

}  // namespace i2c::platform
