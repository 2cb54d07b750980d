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
inline void convert(capture::ReadSummary (*reader)(const std::filesystem::path&,
                                                   const capture::ReadOptions&,
                                                   capture::CaptureWriter&,
                                                   const capture::ReadProgress&),
                    const std::filesystem::path& input, const capture::ReadOptions& options) {
  expecting_only_reported_errors([&] {
    io::OutputFile out(folder() / "out.bin");
    capture::CaptureWriter writer(out);
    reader(input, options, writer, {});
    writer.finish();
    out.commit();
  });
}

}  // namespace i2c::fuzz
