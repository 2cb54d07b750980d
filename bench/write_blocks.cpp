// The writing limit for the control file: a new file of the size given, written in blocks of
// 1 MiB (or the size given) from one reused buffer, as the program's writer passes them on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const unsigned long long total = std::strtoull(argv[2], nullptr, 10);
  const std::size_t block = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : std::size_t{1} << 20;
  std::FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr || block == 0) return 1;
  std::setvbuf(f, nullptr, _IONBF, 0);
  std::vector<char> buffer(block, 'A');
  for (unsigned long long done = 0; done < total;) {
    const std::size_t n = total - done < block ? static_cast<std::size_t>(total - done) : block;
    if (std::fwrite(buffer.data(), 1, n, f) != n) return 1;
    done += n;
  }
  return std::fclose(f) == 0 ? 0 : 1;
}
