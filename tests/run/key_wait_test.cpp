// The key wait at the end of a run, driven through a pseudo-terminal the way a person at a
// terminal would press keys. The program's standard input is /dev/null throughout, so every key
// it gets comes from the terminal itself.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "output/messages.h"
#include "support/capture_builder.h"
#include "support/temp_dir.h"

namespace i2c::testing {
namespace {

using namespace std::chrono_literals;

// What the session leader on the terminal saw after the program ended.
struct Report {
  bool exited = false;
  int status = -1;
  int signal = 0;
  bool echo = false;
  bool canonical = false;
  std::string left_over;  // input still queued on the terminal for the next program
};

class TerminalSession {
 public:
  // Starts a session whose controlling terminal is a fresh pseudo-terminal, and in it the program
  // in `dir`. `typed_ahead` is queued on the terminal before the program starts; the signals in
  // `ignored` are ignored when it starts, as `nohup` ignores SIGHUP.
  TerminalSession(const std::filesystem::path& dir, const std::string& typed_ahead = "",
                  const std::vector<int>& ignored = {}) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    const std::string slave_name = ptsname(master_);
    int report[2];
    int pid_pipe[2];
    if (pipe(report) != 0 || pipe(pid_pipe) != 0) std::abort();
    if (!typed_ahead.empty()) send(typed_ahead);
    leader_ = fork();
    if (leader_ == 0) {
      close(master_);
      close(report[0]);
      close(pid_pipe[0]);
      setsid();
      const int tty = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
      const pid_t program = fork();
      if (program == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        // Every signal as a shell leaves it, but for those asked to be ignored; and no core
        // files from the signals that would dump one.
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
        for (int sig : ignored) signal(sig, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        dup2(open("/dev/null", O_RDONLY), 0);
        dup2(tty, 1);
        dup2(tty, 2);
        execl(I2C_PROGRAM, I2C_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
      }
      if (write(pid_pipe[1], &program, sizeof program) != sizeof program) _exit(1);
      int status = 0;
      waitpid(program, &status, 0);
      termios t{};
      tcgetattr(tty, &t);
      const bool echo = (t.c_lflag & ECHO) != 0;
      const bool canonical = (t.c_lflag & ICANON) != 0;
      // Look at what is still queued without waiting for a line end.
      t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      t.c_cc[VMIN] = 0;
      t.c_cc[VTIME] = 2;
      tcsetattr(tty, TCSANOW, &t);
      char left[64];
      const ssize_t n = read(tty, left, sizeof left);
      char line[256];
      const int len = std::snprintf(line, sizeof line, "%d %d %d %d %d %d ", WIFEXITED(status),
                                    WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                                    WIFSIGNALED(status) ? WTERMSIG(status) : 0, echo, canonical,
                                    static_cast<int>(n > 0 ? n : 0));
      if (write(report[1], line, static_cast<size_t>(len)) != len) _exit(1);
      if (n > 0 && write(report[1], left, static_cast<size_t>(n)) != n) _exit(1);
      _exit(0);
    }
    close(report[1]);
    close(pid_pipe[1]);
    report_ = report[0];
    if (read(pid_pipe[0], &program_, sizeof program_) != sizeof program_) program_ = -1;
    close(pid_pipe[0]);
  }

  ~TerminalSession() {
    if (leader_ > 0) {
      kill(program_, SIGKILL);
      waitpid(leader_, nullptr, 0);
    }
    close(master_);
    close(report_);
  }

  void send(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::abort();
  }

  pid_t program() const { return program_; }

  // Reads what the program showed until `text` appears or the time is up.
  bool shows(const std::string& text, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (screen_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !read_screen(50)) {
        if (std::chrono::steady_clock::now() > end) return false;
      }
    }
    return true;
  }

  // True once the terminal is in the key wait's mode: no echo, no line editing.
  bool waits_for_key(std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      termios t{};
      if (tcgetattr(master_, &t) == 0 && (t.c_lflag & (ECHO | ICANON)) == 0) return true;
      read_screen(10);
    }
    return false;
  }

  // Waits for the session leader's report on the ended program.
  bool ended(Report& r, std::chrono::milliseconds limit = 10s) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      read_screen(0);
      pollfd p{report_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 50))) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(report_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    int exited, echo, canonical, left_count, consumed = 0;
    if (std::sscanf(text.c_str(), "%d %d %d %d %d %d %n", &exited, &r.status, &r.signal, &echo,
                    &canonical, &left_count, &consumed) < 6) {
      return false;
    }
    r.exited = exited != 0;
    r.echo = echo != 0;
    r.canonical = canonical != 0;
    r.left_over = text.substr(static_cast<std::size_t>(consumed));
    while (read_screen(20)) {
    }
    return true;
  }

  const std::string& screen() const { return screen_; }

 private:
  bool read_screen(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    screen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  int report_ = -1;
  pid_t leader_ = -1;
  pid_t program_ = -1;
  std::string screen_;
};

const std::string kMessage(messages::kCaptureUnreadable);

TEST(KeyWait, AnyKeyEndsTheWaitWithoutEchoAndRestoresTheTerminal) {
  struct Case {
    const char* name;
    std::string keys;
  };
  // Ctrl+C, Ctrl+Z and Ctrl+\ are ordinary keys here; a cursor key's whole escape sequence and a
  // multi-byte character are each one key.
  const Case cases[] = {{"letter", "x"},           {"CtrlC", "\x03"},        {"CtrlZ", "\x1a"},
                        {"CtrlBackslash", "\x1c"}, {"ArrowUp", "\x1b[A"},    {"F5", "\x1b[15~"},
                        {"F1", "\x1bOP"},          {"Character", "\xc3\xa4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;  // no capture: the program shows the read message and waits
    TerminalSession session(dir.path());
    ASSERT_TRUE(session.shows(kMessage));
    ASSERT_TRUE(session.waits_for_key());
    session.send(c.keys);
    Report r;
    ASSERT_TRUE(session.ended(r));
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.left_over, "");
    EXPECT_TRUE(r.echo);
    EXPECT_TRUE(r.canonical);
    EXPECT_EQ(session.screen().find(c.keys), std::string::npos) << "the key was echoed";
  }
}

TEST(KeyWait, EventLinesAreOnTheTerminalBeforeTheWait) {
  TempDir dir;
  write_file(dir / "tmp_ravu.bin",
             CaptureBuilder().idle().random_read(0xa0, 0x10, {0x12, 0x34}).idle().file_bytes());
  TerminalSession session(dir.path());
  ASSERT_TRUE(session.waits_for_key());
  // The terminal shows each line feed as CR LF.
  EXPECT_TRUE(session.shows("SlaveADR A1 RD\r\nACK\r\n12\r\nACK\r\n34\r\nNACK\r\n\r\nSTOP\r\n"));
  session.send("q");
  Report r;
  ASSERT_TRUE(session.ended(r));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir / "I2C_ctl.txt").substr(0, 9), "\r\nSTART\r\n");
}

TEST(KeyWait, KeyTypedWhileWorkingEndsTheWaitAtOnce) {
  TempDir dir;
  TerminalSession session(dir.path(), "k");
  Report r;
  ASSERT_TRUE(session.ended(r));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.left_over, "");
}

TEST(KeyWait, SecondKeyIsLeftForTheNextProgram) {
  TempDir dir;
  TerminalSession session(dir.path());
  ASSERT_TRUE(session.waits_for_key());
  session.send("ab");
  Report r;
  ASSERT_TRUE(session.ended(r));
  EXPECT_EQ(r.left_over, "b");
}

// Every signal whose default action ends the process (most of them with a core dump) and that a
// program can catch. SIGPIPE and SIGXFSZ are not among them: the program ignores those itself.
std::vector<int> signals_that_end() {
  std::vector<int> s = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                        SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM,
                        SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS};
#if defined(SIGPOLL)
  s.push_back(SIGPOLL);
#endif
#if defined(SIGSTKFLT)
  s.push_back(SIGSTKFLT);
#endif
#if defined(SIGPWR)
  s.push_back(SIGPWR);
#endif
#if defined(SIGRTMIN)
  s.push_back(SIGRTMIN);
  s.push_back(SIGRTMAX);
#endif
  return s;
}

TEST(KeyWait, TerminalIsRestoredWhenTheProgramIsEndedWhileWaiting) {
  for (int sig : signals_that_end()) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    TerminalSession session(dir.path());
    ASSERT_TRUE(session.waits_for_key());
    kill(session.program(), sig);
    Report r;
    ASSERT_TRUE(session.ended(r));
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.signal, sig);
    EXPECT_TRUE(r.echo);
    EXPECT_TRUE(r.canonical);
  }
}

// Started with signals ignored, as under nohup, the program goes on waiting when they arrive;
// so it does for the two it ignores itself.
TEST(KeyWait, SignalsIgnoredAtStartStayIgnored) {
  const std::vector<int> ignored = {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGUSR1, SIGALRM};
  TempDir dir;
  TerminalSession session(dir.path(), "", ignored);
  ASSERT_TRUE(session.waits_for_key());
  for (int sig : ignored) kill(session.program(), sig);
  kill(session.program(), SIGPIPE);
  kill(session.program(), SIGXFSZ);
  Report r;
  ASSERT_FALSE(session.ended(r, 300ms)) << "ended by signal " << r.signal;
  EXPECT_TRUE(session.waits_for_key(100ms));
  session.send("x");
  ASSERT_TRUE(session.ended(r));
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.echo);
  EXPECT_TRUE(r.canonical);
}

}  // namespace
}  // namespace i2c::testing
