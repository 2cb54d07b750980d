// The streaming limit for the whole program: open the capture with the same mode and read it
// once, in pieces of 1 MiB (or the size given) into one reused buffer. Nothing can decode a
// capture faster than this reads it.
#include <cstdio>
#include <cstdlib>
#include <new>

int main(int argc, char** argv) {
  const std::size_t piece = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : std::size_t{1} << 20;
  std::FILE* f = std::fopen("tmp_ravu.bin", "rb+");
  if (f == nullptr || piece == 0) return 1;
  // On a page boundary, as the program's own: the kernel copies to an aligned buffer fastest.
  constexpr std::align_val_t kAlignment{4096};
  auto* buffer = static_cast<unsigned char*>(::operator new[](piece, kAlignment));
  unsigned sum = 0;
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, piece, f);
    if (got == 0) break;
    sum += buffer[got - 1];  // touch the bytes, as a decoder would
  }
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  ::operator delete[](buffer, kAlignment);
  return ok && sum != 1u << 31 ? 0 : 1;
}
