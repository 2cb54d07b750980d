#include "platform/output_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/posix/ending_signal.h"

namespace i2c::platform {
namespace {

// What a signal handler may read: fixed buffers, flags set only when the path is complete.
constexpr int kSlots = 8;
constexpr std::size_t kPathRoom = 4096;
char g_paths[kSlots][kPathRoom];
std::atomic<bool> g_in_use[kSlots];
std::atomic<bool> g_handlers_installed{false};

// Every signal whose default action ends the process, SIGKILL and SIGSTOP aside (they cannot be
// caught), and the real-time ones, which end it too. SIGXFSZ is not among them: it is ignored, so
// that a write past the file size limit fails with EFBIG and is reported like any other.
constexpr int kEndingSignals[] = {
    SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
    SIGPROF,   SIGXCPU, SIGSYS, SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

extern "C" void remove_and_end(int signal_number) {
  const int saved_errno = errno;
  for (int i = 0; i < kSlots; ++i) {
    if (g_in_use[i].load()) unlink(g_paths[i]);
  }
  errno = saved_errno;
  end_by_default(signal_number);
}

void remove_on(int s) {
  struct sigaction previous {};
  if (sigaction(s, nullptr, &previous) != 0) return;
  // Ignored when we started (nohup) stays ignored; a handler of someone else's (a sanitizer's)
  // is left to do its work.
  if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) return;
  struct sigaction on_end {};
  on_end.sa_handler = remove_and_end;
  sigemptyset(&on_end.sa_mask);
  sigaction(s, &on_end, nullptr);
}

void install_handlers() {
  if (g_handlers_installed.exchange(true)) return;
  for (int s : kEndingSignals) remove_on(s);
#ifdef SIGRTMIN
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) remove_on(s);
#endif
  signal(SIGXFSZ, SIG_IGN);
}

// The descriptor as a C stream; a file made for it goes again when that fails.
std::FILE* stream_of(int fd, const std::filesystem::path& file, bool made, std::string& error) {
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    error = std::strerror(errno);
    close(fd);
    if (made) unlink(file.c_str());
  }
  return stream;
}

}  // namespace

std::FILE* create_new_file(const std::filesystem::path& file, std::string& error,
                           bool private_file) {
  const int fd =
      open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, private_file ? 0600 : 0666);
  return stream_of(fd, file, true, error);
}

std::FILE* open_in_place(const std::filesystem::path& file, std::string& error) {
  return stream_of(open(file.c_str(), O_WRONLY | O_CLOEXEC), file, false, error);
}

bool keep_permissions(const std::filesystem::path& like, std::FILE* stream, std::string& error) {
  struct stat existing {};
  if (stat(like.c_str(), &existing) != 0 || fchmod(fileno(stream), existing.st_mode & 07777) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

bool sync_to_disk(std::FILE* stream) {
  return fsync(fileno(stream)) == 0;
}

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::string& error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  error = std::strerror(errno);
  return false;
}

int remove_on_interrupt(const std::filesystem::path& file) {
  const std::string& path = file.native();
  if (path.size() >= kPathRoom) return -1;
  install_handlers();
  for (int i = 0; i < kSlots; ++i) {
    if (g_in_use[i].load()) continue;
    std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
    g_in_use[i].store(true);
    return i;
  }
  return -1;
}

void keep_on_interrupt(int slot) {
  if (slot >= 0 && slot < kSlots) g_in_use[slot].store(false);
}

}  // namespace i2c::platform
