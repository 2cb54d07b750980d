#include "support/capture_builder.h"

#include <algorithm>

namespace i2c::testing {

CaptureBuilder::CaptureBuilder(int samples_per_bit) {
  const int k = std::max(samples_per_bit, 3);
  low_before_ = k / 3;
  high_ = k / 3;
  low_after_ = k - low_before_ - high_;
}

CaptureBuilder& CaptureBuilder::with_noise(std::uint32_t seed) {
  noisy_ = true;
  noise_.seed(seed);
  return *this;
}

CaptureBuilder& CaptureBuilder::with_jitter(std::uint32_t seed, int max_extra) {
  max_jitter_ = max_extra;
  jitter_.seed(seed);
  return *this;
}

int CaptureBuilder::part(int base) {
  if (max_jitter_ <= 0) return base;
  return base + static_cast<int>(jitter_() % static_cast<unsigned>(max_jitter_ + 1));
}

void CaptureBuilder::put(bool scl_high, bool sda_high, int samples) {
  for (int i = 0; i < samples; ++i) {
    std::uint16_t w = static_cast<std::uint16_t>((scl_high ? 1 : 0) | (sda_high ? 2 : 0));
    if (noisy_) w = static_cast<std::uint16_t>(w | (noise_() & 0xfffcu));
    words_.push_back(w);
  }
  scl_high_ = scl_high;
  sda_high_ = sda_high;
}

CaptureBuilder& CaptureBuilder::idle(int samples) {
  put(true, true, samples);
  return *this;
}

CaptureBuilder& CaptureBuilder::start() {
  if (!scl_high_) {
    put(false, true, part(low_before_));
    put(true, true, part(high_));
  } else if (!sda_high_) {
    put(false, false, part(low_before_));
    put(false, true, part(low_before_));
    put(true, true, part(high_));
  }
  put(true, false, part(high_));
  put(false, false, part(low_after_));
  return *this;
}

CaptureBuilder& CaptureBuilder::stop() {
  put(false, sda_high_, scl_high_ ? part(low_before_) : 0);
  put(false, false, part(low_before_));
  put(true, false, part(high_));
  put(true, true, part(low_after_));
  return *this;
}

CaptureBuilder& CaptureBuilder::bit(bool sda_high) {
  put(false, sda_high, part(low_before_));
  put(true, sda_high, part(high_));
  put(false, sda_high, part(low_after_));
  return *this;
}

CaptureBuilder& CaptureBuilder::byte(std::uint8_t value) {
  for (int b = 7; b >= 0; --b) bit(((value >> b) & 1) != 0);
  return *this;
}

CaptureBuilder& CaptureBuilder::levels(bool scl_high, bool sda_high, int samples) {
  put(scl_high, sda_high, samples);
  return *this;
}

CaptureBuilder& CaptureBuilder::word(std::uint16_t value) {
  words_.push_back(value);
  scl_high_ = (value & 1) != 0;
  sda_high_ = (value & 2) != 0;
  return *this;
}

CaptureBuilder& CaptureBuilder::random_read(std::uint8_t device, std::uint8_t memory_address,
                                            const std::vector<std::uint8_t>& data) {
  const auto write_address = static_cast<std::uint8_t>(device & 0xfe);
  start().byte(write_address).ack().byte(memory_address).ack();
  start().byte(static_cast<std::uint8_t>(write_address | 1)).ack();
  for (std::size_t i = 0; i < data.size(); ++i) {
    byte(data[i]);
    bit(i + 1 == data.size());  // the master answers the last byte with NACK
  }
  return stop();
}

std::string to_file_bytes(const std::vector<std::uint16_t>& words) {
  std::string bytes;
  bytes.reserve(words.size() * 2);
  for (std::uint16_t w : words) {
    bytes.push_back(static_cast<char>(w & 0xff));
    bytes.push_back(static_cast<char>(w >> 8));
  }
  return bytes;
}

std::string CaptureBuilder::file_bytes() const {
  return to_file_bytes(words_);
}

}  // namespace i2c::testing
