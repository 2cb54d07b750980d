// Decoder throughput against a plain read of the buffer and the per-sample reference walker.
// Run: build/bench/bench/decoder_bench --benchmark_repetitions=5
//        --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "captures.h"
#include "decode/bus_decoder.h"
#include "output/event_log.h"
#include "support/reference_walker.h"

namespace {

// 256 MiB is 268,435,456 bytes, or 134,217,728 samples of two bytes each.
constexpr std::size_t kCaptureBytes = std::size_t{256} << 20;

// 40 or 3 samples per bit; 0: random line levels in every sample, denser than any bus traffic.
const std::string& capture(int samples_per_bit) {
  // The first call builds all three captures, whichever one it asks for, and they stay in memory
  // until exit, about 768 MiB together. Each benchmark calls this before its timing loop, so the
  // building is not measured.
  static const std::string sparse = i2c::bench::traffic_capture(kCaptureBytes, 40);
  static const std::string dense = i2c::bench::traffic_capture(kCaptureBytes, 3);
  static const std::string noise = i2c::bench::random_levels_capture(kCaptureBytes);
  return samples_per_bit == 40 ? sparse : samples_per_bit == 3 ? dense : noise;
}

// The pointer is into the string's own storage. Callers pass `size() / 2` with it, since the count
// is in 16-bit words.
const unsigned char* words(const std::string& c) {
  return reinterpret_cast<const unsigned char*>(c.data());
}

// Console, control file and image: real files, emptied for each pass, or the null device,
// which takes the bytes without storing them.
enum Output { kFiles, kNullDevice };

struct OutputFiles {
  std::FILE* console;
  std::FILE* control;
  std::FILE* image;
  explicit OutputFiles(int output) {
    const auto dir = std::filesystem::temp_directory_path() / "i2c-bench";
    std::filesystem::create_directories(dir);
    auto open = [&](const char* name) {
      // The temporary path string lives until the full expression ends, so its `c_str()` is still
      // valid inside `fopen`. Mode "wb" is what empties a file left by the pass before.
      return std::fopen(output == kFiles ? (dir / name).string().c_str() : "/dev/null", "wb");
    };
    console = open("console");
    control = open("control");
    image = open("image");
  }
  // Runs inside the timed iteration, so flushing and closing the streams count towards the result.
  ~OutputFiles() {
    std::fclose(console);
    std::fclose(control);
    std::fclose(image);
  }
};

// The floor: every word read once.
void BM_ReadEveryWord(benchmark::State& state) {
  const std::string& c = capture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::uint64_t acc = 0;
    // Stops before a partial word: up to 7 bytes at the end stay unread.
    for (std::size_t i = 0; i + 8 <= c.size(); i += 8) {
      std::uint64_t v;
      std::memcpy(&v, c.data() + i, 8);
      // Folding each word into `acc`, which `DoNotOptimize` then uses, keeps the compiler from
      // dropping the reads.
      acc |= v;
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.size()));
}

void BM_ReferenceWalker(benchmark::State& state) {
  const std::string& c = capture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    OutputFiles out(static_cast<int>(state.range(1)));
    i2c::testing::reference_walk(words(c), c.size() / 2, false,
                                 {out.console, out.control, out.image});
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.size()));
}

void BM_Decoder(benchmark::State& state) {
  const std::string& c = capture(static_cast<int>(state.range(0)));
  // The path travels as an integer benchmark argument and is cast back here.
  const auto path = static_cast<i2c::ScanPath>(state.range(2));
  if (!i2c::scan_path_available(path)) {
    state.SkipWithError("scan path not available on this CPU");
    return;
  }
  for (auto _ : state) {
    // Declared first so that it is destroyed last: the decoder, the log and both writers are gone
    // before the streams they were given close.
    OutputFiles out(static_cast<int>(state.range(1)));
    i2c::io::StreamWriter console(out.console, i2c::io::StreamWriter::Passing::InBlocks);
    i2c::io::StreamWriter control(out.control, i2c::io::StreamWriter::Passing::InBlocks);
    i2c::EventLog log(console, control);
    i2c::BusDecoder decoder(log, nullptr, path);
    decoder.decode(words(c), c.size() / 2);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.size()));
}

constexpr int kSparse = 40;
constexpr int kDense = 3;
// `capture` returns the random levels for any value other than 40 and 3.
constexpr int kRandomLevels = 0;
constexpr int kSse2 = static_cast<int>(i2c::ScanPath::Sse2);
constexpr int kPortable = static_cast<int>(i2c::ScanPath::Portable);

BENCHMARK(BM_ReadEveryWord)->Arg(kSparse)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each `Args` list follows the order of the `range` indices: samples per bit, then output, where
// `to_null` is 1 for the null device. Real time also counts waiting on file writes, which CPU time
// would miss.
BENCHMARK(BM_ReferenceWalker)
    ->ArgNames({"spb", "to_null"})
    ->Args({kSparse, kNullDevice})
    ->Args({kDense, kFiles})
    ->Args({kRandomLevels, kNullDevice})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The first two rows differ only in scan path, so their ratio is the gain of SSE2 on sparse
// traffic.
BENCHMARK(BM_Decoder)
    ->ArgNames({"spb", "to_null", "path"})
    ->Args({kSparse, kNullDevice, kSse2})
    ->Args({kSparse, kNullDevice, kPortable})
    ->Args({kDense, kFiles, kSse2})
    ->Args({kRandomLevels, kNullDevice, kSse2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
