// Samples of `unitsize` bytes, little-endian, one bit per channel (bit i = channel i), as sigrok
// stores them: the two chosen bits of each sample handed to a CaptureWriter. The bytes may arrive
// in pieces of any size; a sample cut between two pieces is held until its rest comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/capture_writer.h"

namespace i2c::capture {

class PackedSamples {
 public:
  static constexpr unsigned kMaxUnitsize = 1024;

  // `unitsize` is 1..kMaxUnitsize; both bits are below 8 × unitsize.
  PackedSamples(unsigned unitsize, unsigned scl_bit, unsigned sda_bit, CaptureWriter& out);
  // Words of several bits at once, data bit bits[k] in bit k (ReadOptions::channels_at_once);
  // a bit beyond the sample reads low, as sigrok reads it.
  PackedSamples(unsigned unitsize, const std::vector<unsigned>& bits, CaptureWriter& out);
  PackedSamples(const PackedSamples&) = delete;
  PackedSamples& operator=(const PackedSamples&) = delete;

  void feed(const unsigned char* bytes, std::size_t count);

  // Bytes of an incomplete sample held since the last whole one.
  std::size_t pending_bytes() const { return held_; }

 private:
  static constexpr std::size_t kBlock = 4096;
  std::size_t feed_whole(const unsigned char* bytes, std::size_t count);
  std::size_t feed_at_once(const unsigned char* bytes, std::size_t count);

  unsigned unitsize_;
  unsigned scl_byte_, scl_shift_;
  unsigned sda_byte_, sda_shift_;
  CaptureWriter& out_;
  struct Bit {
    unsigned byte;
    unsigned char mask;
    std::uint16_t to;
  };
  std::vector<Bit> at_once_;  // empty: SCL and SDA
  unsigned char partial_[kMaxUnitsize];
  std::size_t held_ = 0;
};

}  // namespace i2c::capture
