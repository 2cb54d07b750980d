#include "platform/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace i2c::platform {
namespace {

bool is_closed(int fd) {
  return fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

// Puts the null device at `fd`. Where there is none (a bare chroot), a pipe with its other end
// closed does as well: reading it gives end of file, writing it fails.
void fill(int fd) {
  int opened;
  do {
    opened = open("/dev/null", O_RDWR);
  } while (opened < 0 && errno == EINTR);
  if (opened >= 0) {
    if (opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
    return;
  }
  int ends[2];
  if (pipe(ends) != 0) return;
  const int kept = fd == 0 ? ends[0] : ends[1];
  const int other = fd == 0 ? ends[1] : ends[0];
  if (kept != fd) {
    dup2(kept, fd);
    close(kept);
  }
  if (other != fd) close(other);
}

void ignore(int signal_number) {
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  sigaction(signal_number, &ignored, nullptr);
}

}  // namespace

void open_missing_standard_streams() {
  // In order, so that each one filled is the lowest free number and `open` returns it.
  for (int fd = 0; fd <= 2; ++fd) {
    if (is_closed(fd)) fill(fd);
  }
}

void make_failed_writes_return_errors() {
  ignore(SIGPIPE);
  ignore(SIGXFSZ);
}

}  // namespace i2c::platform
