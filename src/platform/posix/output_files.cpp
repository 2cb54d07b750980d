#include "platform/output_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace i2c::platform {
namespace {

// What a signal handler may read: fixed buffers, flags set only when the path is complete.
constexpr int kSlots = 8;
constexpr std::size_t kPathRoom = 4096;
char g_paths[kSlots][kPathRoom];
std::atomic<bool> g_in_use[kSlots];
std::atomic<bool> g_handlers_installed{false};

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

extern "C" void remove_and_end(int signal_number) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_in_use[i].load()) unlink(g_paths[i]);
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void install_handlers() {
  if (g_handlers_installed.exchange(true)) return;
  for (int s : kEndingSignals) {
    struct sigaction previous {};
    sigaction(s, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;  // ignored when we started (nohup): stays so
    struct sigaction on_end {};
    on_end.sa_handler = remove_and_end;
    sigemptyset(&on_end.sa_mask);
    sigaction(s, &on_end, nullptr);
  }
}

}  // namespace

std::FILE* create_new_file(const std::filesystem::path& file, std::string& error) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    error = std::strerror(errno);
    close(fd);
    unlink(file.c_str());
  }
  return stream;
}

std::FILE* open_in_place(const std::filesystem::path& file, std::string& error) {
  const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    error = std::strerror(errno);
    close(fd);
  }
  return stream;
}

bool keep_permissions(const std::filesystem::path& like, std::FILE* stream, std::string& error) {
  struct stat existing {};
  if (stat(like.c_str(), &existing) != 0 || fchmod(fileno(stream), existing.st_mode & 07777) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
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
