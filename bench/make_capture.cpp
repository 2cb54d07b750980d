// Writes a synthesized capture: make_capture FILE MIB SAMPLES_PER_BIT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "captures.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_capture FILE MIB SAMPLES_PER_BIT\n");
    return 2;
  }
  // The shift below turns MiB into bytes: 256 becomes 268,435,456. Text that is not a number gives
  // 0 and so an empty file.
  const std::size_t mib = std::strtoul(argv[2], nullptr, 10);
  const std::string bytes = i2c::bench::traffic_capture(mib << 20, std::atoi(argv[3]));
  std::FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) return 1;
  // Buffered bytes may fail to reach the disk only at closing.
  return std::fclose(f) == 0 ? 0 : 1;
}
