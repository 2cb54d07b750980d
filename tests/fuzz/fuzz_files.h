// What the fuzz targets of i2c-capture share: a folder of this process for the input and output
// files, and a reader's run on bytes written there. A malformed input must end in one of the
// errors the tool reports; anything else (a crash, a sanitizer's report, an exception of
// another kind, memory past libFuzzer's -rss_limit_mb) is a finding.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "capture/capture_writer.h"
#include "capture/readers.h"
#include "capture/setting_error.h"
#include "io/file_error.h"
#include "io/output_file.h"

namespace i2c::fuzz {

// Made on first use, removed when the fuzzer exits. A few bytes of input may rightly ask for a
// capture of gigabytes (a time stamp far off): the file size limit stops such a run with the
// write error the tool reports, so that fuzzing neither fills the disk nor stalls.
class Folder {
 public:
  static constexpr rlim_t kLargestFile = rlim_t{64} << 20;

  Folder()
      : path_(std::filesystem::temp_directory_path() / ("i2c-fuzz-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kLargestFile, kLargestFile};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::abort();
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline const std::filesystem::path& folder() {
  static const Folder dir;
  return dir.path();
}

inline void write_bytes(const std::filesystem::path& file, std::string_view bytes) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

// Runs `body`; the errors a malformed input may give are fine, any other exception is not.
template <typename Body>
void expecting_only_reported_errors(Body body) {
  try {
    body();
  } catch (const io::FileError&) {
  } catch (const io::RequestError&) {
  } catch (const capture::SettingError&) {
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unexpected exception: %s\n", e.what());
    std::abort();
  }
}

// The reader on `input` into a capture beside it, with the lines given by number when `scl` and
// `sda` are set (the formats that name channels find SCL and SDA by name otherwise).
inline void convert(capture::ReaderFunction reader, const std::filesystem::path& input,
                    const capture::ReadOptions& options) {
  expecting_only_reported_errors([&] {
    io::OutputFile out(folder() / "out.bin");
    capture::CaptureWriter writer(out);
    capture::read_named(reader, input, options, writer, {});
    writer.finish();
    out.commit();
  });
}

// The words a reader makes, as a count and a hash of them, and the error it ends with ("" when
// none). Past kMostWords words the reading stops, so a capture of a huge count of samples costs
// neither memory nor time; the outcome is then that of those words alone.
struct ReadOutcome {
  std::uint64_t words = 0;
  std::uint64_t hash = 14695981039346656037u;
  std::string error;
  bool operator==(const ReadOutcome&) const = default;
};

class HashedWords final : public capture::WordSink {
 public:
  static constexpr std::uint64_t kMostWords = std::uint64_t{1} << 16;
  struct Enough {};

  explicit HashedWords(ReadOutcome& outcome) : outcome_(outcome) {}
  void take(const unsigned char* words, std::size_t count) override {
    const std::uint64_t room = kMostWords - outcome_.words;
    const std::size_t kept = count < room ? count : static_cast<std::size_t>(room);
    for (std::size_t i = 0; i < 2 * kept; ++i)
      outcome_.hash = (outcome_.hash ^ words[i]) * 1099511628211u;
    outcome_.words += kept;
    if (kept < count) throw Enough{};
  }

 private:
  ReadOutcome& outcome_;
};

inline ReadOutcome read_to_memory(capture::ReaderFunction reader,
                                  const std::filesystem::path& input,
                                  const capture::ReadOptions& options) {
  ReadOutcome outcome;
  HashedWords sink(outcome);
  capture::CaptureWriter writer(sink);
  try {
    capture::read_named(reader, input, options, writer, {});
    writer.finish();
  } catch (const HashedWords::Enough&) {
    outcome.error = "enough";
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
  return outcome;
}

// A text reader alone, on threads with the file cut into pieces of 1 to 64 bytes, as `choice`
// picks, and with its full parser alone (no quick loops): the same words and the same error, or
// the fuzzer stops.
inline void same_in_pieces(capture::ReaderFunction reader, const std::filesystem::path& input,
                           capture::ReadOptions options, unsigned choice) {
  options.pieces.least_bytes = ~std::uint64_t{0};
  const ReadOutcome alone = read_to_memory(reader, input, options);
  capture::ReadOptions full = options;
  full.pieces.quick = false;
  const ReadOutcome parsed = read_to_memory(reader, input, full);
  if (!(parsed == alone)) {
    std::fprintf(stderr, "full parser: %llu words, \"%s\"; quick loops %llu words, \"%s\"\n",
                 static_cast<unsigned long long>(parsed.words), parsed.error.c_str(),
                 static_cast<unsigned long long>(alone.words), alone.error.c_str());
    std::abort();
  }
  options.pieces.least_bytes = 1;
  options.pieces.threads = 2 + choice % 3;
  options.pieces.piece_bytes = 1 + choice % 64;
  options.pieces.reach = 1 + (choice >> 6) % 9;
  const ReadOutcome cut = read_to_memory(reader, input, options);
  if (!(cut == alone)) {
    std::fprintf(
        stderr, "in pieces of %zu bytes, reach %zu: %llu words, \"%s\"; alone %llu words, \"%s\"\n",
        options.pieces.piece_bytes, options.pieces.reach,
        static_cast<unsigned long long>(cut.words), cut.error.c_str(),
        static_cast<unsigned long long>(alone.words), alone.error.c_str());
    std::abort();
  }
}

}  // namespace i2c::fuzz
