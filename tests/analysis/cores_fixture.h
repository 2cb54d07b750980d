// What the tests of the analyses on every core share: plans of tiny slices that cut a small
// capture into many pieces, inputs of our format or raw samples, and a reader of slices that ends
// or fails where a test says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "analysis/bus/sample_slices.h"
#include "analysis/transfers/transfers_on_cores.h"
#include "capture/capture_input.h"
#include "io/file_error.h"

namespace i2c::analysis {

// Slices of `slice` samples, `per_block` a block, on `threads` workers; chunks of 64 bytes from a
// pool that runs low, and long transfers spilled after 3 data bytes.
inline CorePlan tiny_plan(std::size_t slice, std::int64_t per_block, unsigned threads) {
  CorePlan plan;
  plan.slice_samples = slice;
  plan.slices_per_block = per_block;
  plan.from_bytes = 0;  // on the workers, however small the capture
  plan.threads = threads;
  plan.chunk_bytes = 64;
  plan.pool_bytes = 64 * 12;
  plan.held_data_bytes = 3;
  return plan;
}

// A capture file of ours (unitsize 2) or raw samples with SCL in bit 3 and SDA in bit 5.
inline capture::CaptureInput input_of(const std::filesystem::path& file, unsigned unitsize = 2) {
  capture::CaptureInput in;
  in.name = file;
  in.options.samplerate = 1e6;
  if (unitsize != 2) {
    in.format = capture::InputFormat::Raw;
    in.options.unitsize = unitsize;
    in.options.lines.scl = "3";
    in.options.lines.sda = "5";
  }
  return in;
}

// Raw samples of `unitsize` bytes with SCL in bit 3, SDA in bit 5 and noise in the rest.
inline std::string as_raw(const std::string& words, unsigned unitsize) {
  std::string raw;
  for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
    const unsigned w = static_cast<unsigned char>(words[i]);
    for (unsigned b = 0; b < unitsize; ++b) {
      unsigned v = (i * 7 + b * 13) & 0xd7u;
      if (b == 0) v = (v & ~0x28u) | ((w & 1u) << 3) | ((w & 2u) << 4);
      raw += static_cast<char>(v);
    }
  }
  return raw;
}

// Reads the file, but from sample `end` on it ends there (no error) or fails.
class EndingSlices final : public SliceReader {
 public:
  EndingSlices(std::unique_ptr<SliceReader> file, std::uint64_t end, bool fails)
      : file_(std::move(file)), end_(end), fails_(fails) {}
  SliceRead read(std::uint64_t first, std::size_t count) override {
    SliceRead r = file_->read(first, count);
    if (first + count <= end_) return r;
    r.count = first >= end_ ? 0 : static_cast<std::size_t>(end_ - first);
    r.whole = false;
    if (fails_) {
      r.error = std::make_exception_ptr(io::FileError("cap.bin", "byte 2", "read failed"));
    }
    return r;
  }

 private:
  std::unique_ptr<SliceReader> file_;
  std::uint64_t end_;
  bool fails_;
};

}  // namespace i2c::analysis
