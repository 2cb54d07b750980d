/*
 * Caps the thread count by request, processors and parts, then starts and joins the threads; two
 * process-wide atomic counters record parallel runs.
 */
#include "cores/thread_policy.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "platform/processors.h"

namespace i2c::cores {
namespace {

std::atomic<std::uint64_t> parallel_count{0};
std::atomic<unsigned> most_count{0};

}  // namespace

unsigned usable_cores() {
  const unsigned usable = platform::usable_processors();
  return std::max(1u, usable != 0 ? usable : std::thread::hardware_concurrency());
}

unsigned threads_for(const ThreadWish& wish) {
  if (wish.bytes < wish.from_bytes) return 1;
  unsigned threads = wish.asked != 0 ? wish.asked : usable_cores();
  // The cap binds an explicit request too: 40 asked, most 24 and 10 units give 24 here, then 10.
  threads = std::max(1u, std::min(threads, wish.most));
  if (wish.units >= 0) threads = static_cast<unsigned>(std::min<std::int64_t>(threads, wish.units));
  return std::max(1u, threads);
}

unsigned Workers::start(unsigned count, const std::function<void(unsigned)>& work) noexcept {
  try {
    // With room reserved first, emplace_back never reallocates, so it fails only on copying work
    // or starting the thread.
    threads_.reserve(threads_.size() + count);
  } catch (...) {
    return 0;
  }
  unsigned started = 0;
  for (; started < count; ++started) {
    try {
      // Each thread copies work; whatever that refers to must last until join().
      threads_.emplace_back([work, started] { work(started); });
    } catch (...) {
      break;  // no more threads (or no memory for their stacks): those started do the work
    }
  }
  return started;
}

void Workers::join() {
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

std::uint64_t parallel_runs() {
  return parallel_count.load();
}

unsigned most_workers() {
  return most_count.load();
}

void count_parallel_run(unsigned workers) {
  parallel_count.fetch_add(1);
  unsigned most = most_count.load();
  // A failed exchange reloads most, so the loop ends once another run has stored as much.
  while (workers > most && !most_count.compare_exchange_weak(most, workers)) {
  }
}

}  // namespace i2c::cores
