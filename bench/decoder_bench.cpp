// Decoder throughput against a plain read of the buffer and the per-sample reference walker.
// Run: build/bench/bench/decoder_bench --benchmark_repetitions=5
//        --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "captures.h"
#include "decode/bus_decoder.h"
#include "output/event_log.h"
#include "run/run_output.h"
#include "support/reference_walker.h"

namespace {

constexpr std::size_t kCaptureBytes = std::size_t{256} << 20;

const std::string& capture(int samples_per_bit) {
  static const std::string sparse = i2c::bench::traffic_capture(kCaptureBytes, 40);
  static const std::string dense = i2c::bench::traffic_capture(kCaptureBytes, 3);
  return samples_per_bit == 40 ? sparse : dense;
}

const unsigned char* words(const std::string& c) {
  return reinterpret_cast<const unsigned char*>(c.data());
}

// Console, control file and image as real files, emptied for each pass.
struct OutputFiles {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "i2c-bench";
  std::FILE* console;
  std::FILE* control;
  std::FILE* image;
  OutputFiles() {
    std::filesystem::create_directories(dir);
    console = std::fopen((dir / "console").string().c_str(), "wb");
    control = std::fopen((dir / "control").string().c_str(), "wb");
    image = std::fopen((dir / "image").string().c_str(), "wb");
  }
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
    for (std::size_t i = 0; i + 8 <= c.size(); i += 8) {
      std::uint64_t v;
      std::memcpy(&v, c.data() + i, 8);
      acc |= v;
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.size()));
}

void BM_ReferenceWalker(benchmark::State& state) {
  const std::string& c = capture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    OutputFiles out;
    i2c::testing::reference_walk(words(c), c.size() / 2, false,
                                 {out.console, out.control, out.image});
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.size()));
}

void BM_Decoder(benchmark::State& state) {
  const std::string& c = capture(static_cast<int>(state.range(0)));
  const auto path = static_cast<i2c::ScanPath>(state.range(1));
  if (!i2c::scan_path_available(path)) {
    state.SkipWithError("scan path not available on this CPU");
    return;
  }
  for (auto _ : state) {
    OutputFiles out;
    i2c::StreamWriter console(out.console, i2c::StreamWriter::Passing::InBlocks);
    i2c::StreamWriter control(out.control, i2c::StreamWriter::Passing::InBlocks);
    i2c::EventLog log(console, control);
    i2c::RunOutput output(log, out.image, false);
    i2c::BusDecoder decoder(output, path);
    decoder.decode(words(c), c.size() / 2);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.size()));
}

constexpr int kSparse = 40;
constexpr int kDense = 3;

BENCHMARK(BM_ReadEveryWord)->Arg(kSparse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceWalker)->Arg(kSparse)->Arg(kDense)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decoder)
    ->ArgNames({"spb", "path"})
    ->Args({kSparse, static_cast<int>(i2c::ScanPath::Avx2)})
    ->Args({kSparse, static_cast<int>(i2c::ScanPath::Sse2)})
    ->Args({kSparse, static_cast<int>(i2c::ScanPath::Portable)})
    ->Args({kDense, static_cast<int>(i2c::ScanPath::Avx2)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
