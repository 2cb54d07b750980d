// The key wait reads the controlling terminal itself, so it works with standard input redirected.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include "platform/key_wait.h"
#include "platform/posix/ending_signal.h"

namespace i2c::platform {
namespace {

// What a signal handler reads to put the terminal back: the only thing it can reach, hence a
// static. `saved` is set only once `fd` and `settings` are complete, and all the signals caught
// are blocked while any of it is written, so a handler never sees half of it.
struct SavedTerminal {
  int fd = -1;
  termios settings{};
  volatile std::sig_atomic_t saved = 0;
};
SavedTerminal g_terminal;

extern "C" void restore_terminal_and_end(int signal_number) {
  const int saved_errno = errno;
  if (g_terminal.saved != 0) tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.settings);
  errno = saved_errno;
  end_by_default(signal_number);
}

// Every signal a process can catch whose default action ends it, with or without a core dump.
// Stopping signals are not among them, nor SIGKILL, which cannot be caught.
constexpr int kFixedEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#if defined(SIGPOLL)
    SIGPOLL,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGEMT)
    SIGEMT,
#endif
};
constexpr std::size_t kMostRealTimeSignals = 64;
constexpr std::size_t kMostEndingSignals =
    sizeof kFixedEndingSignals / sizeof kFixedEndingSignals[0] + kMostRealTimeSignals;

// The terminal in the key wait's mode for as long as this lives, and put back should a signal end
// the process meanwhile. A signal ignored when the wait began (as under nohup) stays ignored.
// The program has one thread, so the process's signal mask is the one that counts.
class KeyWaitMode {
 public:
  KeyWaitMode(int fd, const termios& saved, const termios& raw) : fd_(fd), saved_(saved) {
    sigemptyset(&caught_);
    for (int s : kFixedEndingSignals) consider(s);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int s = SIGRTMIN; s <= SIGRTMAX && count_ < kMostEndingSignals; ++s) consider(s);
#endif
    sigset_t before;
    sigprocmask(SIG_BLOCK, &caught_, &before);
    g_terminal.fd = fd;
    g_terminal.settings = saved;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_terminal.saved = 1;
    struct sigaction on_end {};
    on_end.sa_handler = restore_terminal_and_end;
    on_end.sa_mask = caught_;
    for (std::size_t i = 0; i < count_; ++i) sigaction(taken_[i].signal, &on_end, nullptr);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    // TCSANOW keeps what was typed while the program worked: such a key ends the wait at once.
    active_ = tcsetattr(fd, TCSANOW, &raw) == 0;
  }

  ~KeyWaitMode() {
    sigset_t before;
    sigprocmask(SIG_BLOCK, &caught_, &before);
    tcsetattr(fd_, TCSANOW, &saved_);
    for (std::size_t i = 0; i < count_; ++i) {
      sigaction(taken_[i].signal, &taken_[i].previous, nullptr);
    }
    g_terminal.saved = 0;
    // A signal that came meanwhile now takes its course, with the terminal already put back.
    sigprocmask(SIG_SETMASK, &before, nullptr);
  }

  KeyWaitMode(const KeyWaitMode&) = delete;
  KeyWaitMode& operator=(const KeyWaitMode&) = delete;

  bool active() const {
    return active_;
  }

 private:
  void consider(int signal_number) {
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) != 0) return;
    const bool ignored = (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN;
    if (ignored || count_ == kMostEndingSignals) return;
    taken_[count_++] = {signal_number, previous};
    sigaddset(&caught_, signal_number);
  }

  struct Taken {
    int signal;
    struct sigaction previous;
  };

  int fd_;
  termios saved_;
  sigset_t caught_;
  Taken taken_[kMostEndingSignals];
  std::size_t count_ = 0;
  bool active_ = false;
};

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
  {
    KeyWaitMode mode(fd, saved, raw);
    if (mode.active()) read_one_key(fd);
  }
  close(fd);
}

}  // namespace i2c::platform
