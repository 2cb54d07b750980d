/*
 * Turns calls that describe bus traffic into 16-bit samples, with SCL in bit 0 and SDA in bit 1.
 * The transfer calls are built from START, STOP and single bits, which append their samples
 * through `put`. It also remembers the last levels, and START and STOP choose their way from
 * these, so the order of calls matters. Noise and jitter come from separate seeded generators, so
 * the same calls give the same capture; both affect just what is added after they are switched on.
 */
#include "support/capture_builder.h"

#include <algorithm>

namespace i2c::testing {

void KeyedTwister::seed(std::uint32_t key) {
  mt_[0] = 19650218u;
  for (int i = 1; i < kN; ++i) {
    mt_[i] = 1812433253u * (mt_[i - 1] ^ (mt_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  }
  int i = 1;
  for (int k = kN; k > 0; --k) {  // a key of one word
    // The index is not added to the key, as it is 0 for a key of one word.
    mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525u)) + key;
    if (++i >= kN) {
      mt_[0] = mt_[kN - 1];
      i = 1;
    }
  }
  for (int k = kN - 1; k > 0; --k) {
    mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941u)) -
             static_cast<std::uint32_t>(i);
    if (++i >= kN) {
      mt_[0] = mt_[kN - 1];
      i = 1;
    }
  }
  mt_[0] = 0x80000000u;
  // Marks the state as used up, so the next call makes a new block of numbers first.
  next_ = kN;
}

std::uint32_t KeyedTwister::operator()() {
  constexpr int kM = 397;
  if (next_ >= kN) {
    for (int i = 0; i < kN; ++i) {
      const std::uint32_t y = (mt_[i] & 0x80000000u) | (mt_[(i + 1) % kN] & 0x7fffffffu);
      mt_[i] = mt_[(i + kM) % kN] ^ (y >> 1) ^ ((y & 1u) != 0 ? 0x9908b0dfu : 0u);
    }
    next_ = 0;
  }
  std::uint32_t y = mt_[next_++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}

CaptureBuilder::CaptureBuilder(int samples_per_bit) {
  const int k = std::max(samples_per_bit, 3);
  low_before_ = k / 3;
  high_ = k / 3;
  // The last part takes the remainder: 7 samples become 2, 2 and 3, and 5 become 1, 1 and 3.
  low_after_ = k - low_before_ - high_;
}

CaptureBuilder::CaptureBuilder(BitParts parts)
    : low_before_(parts.low_before), high_(parts.high), low_after_(parts.low_after) {}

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
  // The remainder of a division by `max_jitter_ + 1` includes the maximum: with 2, a part grows by
  // 0, 1 or 2 samples.
  return base + static_cast<int>(jitter_() % static_cast<unsigned>(max_jitter_ + 1));
}

void CaptureBuilder::put(bool scl_high, bool sda_high, int samples) {
  for (int i = 0; i < samples; ++i) {
    std::uint16_t w = static_cast<std::uint16_t>((scl_high ? 1 : 0) | (sda_high ? 2 : 0));
    // Shifting right by 18 leaves 14 random bits, and shifting left by 2 keeps them clear of SCL
    // and SDA.
    if (noisy_) w = static_cast<std::uint16_t>(w | (noise_() >> 18 << 2));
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
  // With SCL high, SDA must not fall yet, as that would be a START; SCL goes low first with SDA
  // held. After a bit SCL is low already and this adds no samples.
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
  // Appended without noise; the levels are taken from its two low bits so that a following START
  // or STOP fits.
  words_.push_back(value);
  scl_high_ = (value & 1) != 0;
  sda_high_ = (value & 2) != 0;
  return *this;
}

CaptureBuilder& CaptureBuilder::address_memory(std::uint8_t device, std::uint8_t memory_address) {
  return start().byte(static_cast<std::uint8_t>(device & 0xfe)).ack().byte(memory_address).ack();
}

CaptureBuilder& CaptureBuilder::read(std::uint8_t device, const std::vector<std::uint8_t>& data,
                                     bool nack_last) {
  start().byte(static_cast<std::uint8_t>(device | 1)).ack();
  for (std::size_t i = 0; i < data.size(); ++i) {
    byte(data[i]);
    // Without data no bit is sent here, so the read ends after the ACK of its address.
    bit(nack_last && i + 1 == data.size());  // the master ends a read with NACK
  }
  return *this;
}

CaptureBuilder& CaptureBuilder::random_read(std::uint8_t device, std::uint8_t memory_address,
                                            const std::vector<std::uint8_t>& data) {
  return address_memory(device, memory_address).read(device, data).stop();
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
