/*
 * Gives a test its own folder and byte-exact file access. The folder lives as long as its TempDir.
 * InDirectory changes the current directory of the whole process, so it should end before the
 * TempDir it points into, and nested ones in reverse order.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace i2c::testing {

TempDir::TempDir() {
  // Tests run in parallel processes whose clocks may tick alike: a folder that is there already is
  // another's, and a new name is tried.
  static std::atomic<unsigned> counter{0};
  // Drawn once per process and shared by its TempDirs; `counter` then tells apart two made at the
  // same clock tick.
  static const unsigned process = std::random_device{}();
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::ostringstream name;
    name << "i2c-test-" << process << "-" << stamp << "-" << counter++;
    path_ = base / name.str();
    // False means the name was taken, so the loop goes on; other failures throw and end it.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken away write permission on the folder, which would stop the removal.
  // Errors go to `ignored`, as a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

InDirectory::InDirectory(const std::filesystem::path& dir)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

InDirectory::~InDirectory() {
  std::filesystem::current_path(previous_);
}

void write_file(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string with_crlf(const std::string& text) {
  std::string stored;
  for (char c : text) {
    // A CR already there is kept, so CR LF becomes CR CR LF.
    if (c == '\n') stored += '\r';
    stored += c;
  }
  return stored;
}

std::string with_cr(const std::string& text) {
  std::string stored = text;
  for (char& c : stored) {
    if (c == '\n') c = '\r';
  }
  return stored;
}

bool can_write(const std::filesystem::path& file) {
  // "rb+" neither creates nor truncates: a missing file gives false, and an existing one keeps its
  // bytes.
  std::FILE* f = std::fopen(file.string().c_str(), "rb+");
  if (f != nullptr) std::fclose(f);
  return f != nullptr;
}

std::string read_stream(std::FILE* stream) {
  std::fflush(stream);
  // The position serves as the size, so the stream must stand at its end; a failed ftell gives an
  // empty string.
  const long end = std::ftell(stream);
  std::string bytes(static_cast<std::size_t>(end < 0 ? 0 : end), '\0');
  std::rewind(stream);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), stream);
  bytes.resize(got);
  // Back to the end, so that the next write appends and the next call measures the full length
  // again.
  std::fseek(stream, 0, SEEK_END);
  return bytes;
}

}  // namespace i2c::testing
