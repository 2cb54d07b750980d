#include "platform/file_view.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#if defined(__linux__) && !defined(MADV_POPULATE_READ)
#define MADV_POPULATE_READ 22  // Linux 5.14; older C libraries lack the name
#endif

namespace i2c::platform {
namespace {

// The views open now, for the fault handler: it reads them without a lock, as atomics.
struct Slot {
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> lost{false};
};
constexpr int kMostViews = 8;
Slot g_views[kMostViews];
std::atomic<long> g_page_size{4096};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free,
              "the fault handler reads the views");

// Who installs the handler, and what it replaces.
std::mutex g_install;
int g_open_views = 0;
struct sigaction g_previous {};

void on_fault(int signal_number, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Slot& slot : g_views) {
    if (address < slot.start.load() || address >= slot.end.load()) continue;
    // The file is shorter than the view now: this page reads as zeros from here on.
    const long page = g_page_size.load();
    void* at = reinterpret_cast<void*>(address & ~static_cast<std::uintptr_t>(page - 1));
    const int saved_errno = errno;
    const void* put = mmap(at, static_cast<std::size_t>(page), PROT_READ,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    errno = saved_errno;
    if (put == MAP_FAILED) break;
    slot.lost.store(true);
    return;
  }
  // Not a page of a view: as if this handler were not there.
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(signal_number, info, context);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(signal_number);
  } else {
    // The faulting access runs again when this returns, and now ends the process.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
  }
}

// The file's size now; none when it cannot be told.
std::uint64_t file_size(int descriptor) {
  struct stat now {};
  if (fstat(descriptor, &now) != 0 || now.st_size < 0) return 0;
  return static_cast<std::uint64_t>(now.st_size);
}

std::size_t whole_pages(std::uint64_t bytes) {
  const auto page = static_cast<std::uint64_t>(g_page_size.load());
  return static_cast<std::size_t>((bytes + page - 1) / page * page);
}

}  // namespace

bool FileView::open(std::FILE* stream, std::uint64_t length) {
  close();
#if defined(__linux__)
  const int descriptor = stream != nullptr ? fileno(stream) : -1;
  if (descriptor < 0 || length == 0 || sizeof(std::size_t) < 8) return false;
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || (page & (page - 1)) != 0) return false;
  g_page_size.store(page);
  std::lock_guard lock(g_install);
  int slot = 0;
  while (slot < kMostViews && g_views[slot].end.load() != 0) ++slot;
  if (slot == kMostViews) return false;
  const std::size_t mapped = whole_pages(length);
  void* at = mmap(nullptr, mapped, PROT_READ, MAP_SHARED, descriptor, 0);
  if (at == MAP_FAILED) return false;
  // A system that cannot bring pages in without the fault cannot tell a short file safely.
  if (madvise(at, static_cast<std::size_t>(page), MADV_POPULATE_READ) != 0 && errno == EINVAL) {
    munmap(at, mapped);
    return false;
  }
  if (g_open_views == 0) {
    struct sigaction on_bus {};
    on_bus.sa_sigaction = on_fault;
    on_bus.sa_flags = SA_SIGINFO;
    sigemptyset(&on_bus.sa_mask);
    if (sigaction(SIGBUS, &on_bus, &g_previous) != 0) {
      munmap(at, mapped);
      return false;
    }
  }
  ++g_open_views;
  const auto start = reinterpret_cast<std::uintptr_t>(at);
  g_views[slot].lost.store(false);
  g_views[slot].start.store(start);
  g_views[slot].end.store(start + mapped);
  bytes_ = static_cast<const unsigned char*>(at);
  length_ = length;
  mapped_ = mapped;
  slot_ = slot;
  descriptor_ = descriptor;
  return true;
#else
  (void)stream;
  (void)length;
  return false;
#endif
}

void FileView::close() {
  if (bytes_ == nullptr) return;
  std::lock_guard lock(g_install);
  munmap(const_cast<unsigned char*>(bytes_), mapped_);
  g_views[slot_].end.store(0);
  g_views[slot_].start.store(0);
  if (--g_open_views == 0) sigaction(SIGBUS, &g_previous, nullptr);
  bytes_ = nullptr;
  length_ = 0;
  mapped_ = 0;
  slot_ = -1;
  descriptor_ = -1;
}

PlacedRead FileView::bring_in(std::uint64_t offset, std::size_t count) const {
  PlacedRead r;
  if (bytes_ == nullptr || offset > length_) {
    r.error = EINVAL;
    return r;
  }
  if (count > length_ - offset) count = static_cast<std::size_t>(length_ - offset);
  if (count == 0) return r;
  const auto page = static_cast<std::uint64_t>(g_page_size.load());
  const std::uint64_t first = offset / page * page;
  void* at = const_cast<unsigned char*>(bytes_) + first;
  const std::size_t span = whole_pages(offset + count - first);
  int error = 0;
  for (;;) {
    if (madvise(at, span, MADV_POPULATE_READ) == 0) break;
    if (errno != EINTR && errno != EAGAIN) {
      error = errno;  // EFAULT: a page would fault, past the file's end now or unreadable
      break;
    }
  }
  // A file cut inside its last page keeps the page, zeros past the cut: the size tells.
  const std::uint64_t size = file_size(descriptor_);
  if (size < offset + count) {
    r.bytes = size > offset ? static_cast<std::size_t>(size - offset) : 0;
  } else if (error != 0) {
    r.error = error == EFAULT ? EIO : error;
  } else {
    r.bytes = count;
  }
  return r;
}

void FileView::let_go(std::uint64_t offset, std::size_t count) const {
  if (bytes_ == nullptr || offset >= length_ || count == 0) return;
  const auto page = static_cast<std::uint64_t>(g_page_size.load());
  // Only the pages wholly inside: a neighbour's stretch may share the others.
  const std::uint64_t first = (offset + page - 1) / page * page;
  const std::uint64_t end = std::min<std::uint64_t>(offset + count, length_) / page * page;
  if (end <= first) return;
  madvise(const_cast<unsigned char*>(bytes_) + first, static_cast<std::size_t>(end - first),
          MADV_DONTNEED);
}

bool FileView::intact() const {
  if (slot_ < 0) return true;
  return !g_views[slot_].lost.load() && file_size(descriptor_) >= length_;
}

}  // namespace i2c::platform
