// The floor for the whole program: open the capture with the same mode and read it whole.
#include <cstdio>
#include <cstdlib>

int main() {
  std::FILE* f = std::fopen("tmp_ravu.bin", "rb+");
  if (f == nullptr) return 1;
  std::fseek(f, 0, SEEK_END);
  const long length = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  auto* block = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(length)));
  const bool ok =
      block != nullptr && std::fread(block, static_cast<std::size_t>(length), 1, f) == 1;
  std::fclose(f);
  std::free(block);
  return ok ? 0 : 1;
}
