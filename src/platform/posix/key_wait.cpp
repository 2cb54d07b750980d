// The key wait reads the controlling terminal itself, so it works with standard input redirected.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/key_wait.h"

namespace i2c::platform {
namespace {

// The terminal settings to put back if the process is ended while it waits. A signal handler can
// reach nothing else, hence these two statics.
int g_terminal = -1;
termios g_saved_settings;

constexpr int kSignalsThatEnd[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

extern "C" void restore_and_end(int signal_number) {
  if (g_terminal >= 0) tcsetattr(g_terminal, TCSANOW, &g_saved_settings);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Reads one byte, waiting at most `timeout_ms` (-1: for ever). Returns -1 when nothing came.
int read_byte(int fd, int timeout_ms) {
  for (;;) {
    if (timeout_ms >= 0) {
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return -1;
    }
    unsigned char byte;
    const ssize_t n = read(fd, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

// A key may arrive as several bytes: an escape sequence for a cursor or function key, or a
// multi-byte character. They are all read, so none is left for the shell.
void read_one_key(int fd) {
  constexpr int kFollowMs = 50;
  const int first = read_byte(fd, -1);
  if (first == 0x1b) {
    const int second = read_byte(fd, kFollowMs);
    if (second == '[') {
      // Parameters and intermediates up to the final byte 0x40 to 0x7e.
      for (int b = read_byte(fd, kFollowMs); b >= 0 && !(b >= 0x40 && b <= 0x7e);
           b = read_byte(fd, kFollowMs)) {
      }
    } else if (second == 'O') {
      read_byte(fd, kFollowMs);
    }
    return;
  }
  int continuation = first >= 0xf0 ? 3 : first >= 0xe0 ? 2 : first >= 0xc0 ? 1 : 0;
  while (continuation-- > 0) {
    if (read_byte(fd, kFollowMs) < 0) return;
  }
}

}  // namespace

void wait_for_key() {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;  // no controlling terminal: nobody can press a key
  termios saved;
  if (tcgetattr(fd, &saved) != 0) {
    close(fd);
    return;
  }
  termios raw = saved;
  // No echo, no line editing, and Ctrl+C, Ctrl+Z, Ctrl+\, Ctrl+S and Ctrl+Q are ordinary keys.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  g_saved_settings = saved;
  g_terminal = fd;
  struct sigaction on_end {};
  on_end.sa_handler = restore_and_end;
  sigemptyset(&on_end.sa_mask);
  struct sigaction previous[sizeof kSignalsThatEnd / sizeof kSignalsThatEnd[0]];
  for (std::size_t i = 0; i < sizeof kSignalsThatEnd / sizeof kSignalsThatEnd[0]; ++i) {
    sigaction(kSignalsThatEnd[i], &on_end, &previous[i]);
  }

  // TCSANOW keeps what was typed while the program worked: such a key ends the wait at once.
  if (tcsetattr(fd, TCSANOW, &raw) == 0) {
    read_one_key(fd);
    tcsetattr(fd, TCSANOW, &saved);
  }

  for (std::size_t i = 0; i < sizeof kSignalsThatEnd / sizeof kSignalsThatEnd[0]; ++i) {
    sigaction(kSignalsThatEnd[i], &previous[i], nullptr);
  }
  g_terminal = -1;
  close(fd);
}

}  // namespace i2c::platform
