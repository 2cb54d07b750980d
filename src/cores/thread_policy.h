// How much of the machine a piece of work gets: how many threads, and from what size of input it
// is worth starting them. Every path that works on several threads asks here, so the limits are
// written once, and starts its threads here, so that threads the system refuses (a memory limit,
// a limit on processes) only make the run slower: it goes on with those it got.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace i2c::cores {

// Most threads that are worth their read buffers within a run's memory bound of 64 MiB.
constexpr unsigned kMostThreads = 24;
// Inputs smaller than this are read in order on one thread: starting workers costs more.
constexpr std::uint64_t kFromBytes = std::uint64_t{16} << 20;

struct ThreadWish {
  unsigned asked = 0;            // 0: one for each of usable_cores()
  unsigned most = kMostThreads;  // what the work can use at best
  std::int64_t units = -1;       // parts it can be split into; -1: no bound
  std::uint64_t bytes = 0;       // of the input
  std::uint64_t from_bytes = kFromBytes;
};

// The processors this process may run on (its CPU affinity mask: under `taskset -c 0,1`, two),
// else, when the system does not say, those the machine has; at least 1.
unsigned usable_cores();

// The threads the work gets: 1 means in order on the calling thread.
unsigned threads_for(const ThreadWish& wish);

// Threads started for one run of work, joined when it ends.
class Workers {
 public:
  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() { join(); }

  // Starts up to `count` threads, thread i running work(i); gives how many started, which is
  // fewer when the system refuses more (or the record of them cannot be had).
  unsigned start(unsigned count, const std::function<void(unsigned)>& work) noexcept;
  void join();

 private:
  std::vector<std::thread> threads_;
};

// Runs that went on several threads since the program started, and the most workers one had:
// tests read them to know that a path they hold to the one-thread answer went parallel at all,
// and i2c-capture --verbose says how many threads the work had.
std::uint64_t parallel_runs();
unsigned most_workers();
// Counted by each run whose workers work beside the calling thread.
void count_parallel_run(unsigned workers);

}  // namespace i2c::cores
