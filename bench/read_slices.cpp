// The N-thread read limit: the capture split into one slice per thread, each thread reading its
// own slice once, in pieces of 1 MiB into a buffer of its own on a page boundary, through a
// stream of its own. No decode on that many threads can be faster.
// Usage: read_slices [THREADS] (default: as many as the hardware runs at once)
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;
constexpr std::align_val_t kAlignment{4096};

bool read_slice(std::int64_t from, std::int64_t to) {
  std::FILE* f = std::fopen("tmp_ravu.bin", "rb");
  if (f == nullptr || fseeko(f, static_cast<off_t>(from), SEEK_SET) != 0) return false;
  auto* buffer = static_cast<unsigned char*>(::operator new[](kPiece, kAlignment));
  unsigned sum = 0;
  bool ok = true;
  for (std::int64_t at = from; at < to && ok;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(kPiece, to - at));
    ok = std::fread(buffer, n, 1, f) == 1;
    sum += buffer[n - 1];  // touch the bytes, as a decoder would
    at += static_cast<std::int64_t>(n);
  }
  std::fclose(f);
  ::operator delete[](buffer, kAlignment);
  return ok && sum != 1u << 31;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10))
                              : std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  std::FILE* f = std::fopen("tmp_ravu.bin", "rb");
  if (f == nullptr || fseeko(f, 0, SEEK_END) != 0) return 1;
  const std::int64_t length = ftello(f);
  std::fclose(f);
  // Slices of whole pieces, as the program reads them.
  const std::int64_t pieces = (length + static_cast<std::int64_t>(kPiece) - 1) / kPiece;
  std::vector<std::thread> workers;
  std::vector<char> ok(threads, 0);
  for (unsigned t = 0; t < threads; ++t) {
    const std::int64_t from = pieces * t / threads * static_cast<std::int64_t>(kPiece);
    const std::int64_t to = std::min<std::int64_t>(
        length, pieces * (t + 1) / threads * static_cast<std::int64_t>(kPiece));
    workers.emplace_back([&ok, t, from, to] { ok[t] = from >= to || read_slice(from, to); });
  }
  bool all = true;
  for (unsigned t = 0; t < threads; ++t) {
    workers[t].join();
    all = all && ok[t];
  }
  return all ? 0 : 1;
}
