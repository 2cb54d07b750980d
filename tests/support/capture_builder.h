// Builds capture words from a readable description of bus traffic, for tests and benchmarks.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace i2c::testing {

// The Mersenne Twister seeded from a key as its authors' init_by_array does (and so Python's
// random.seed(n) for a 32-bit n): the noise of the example capture, made so before, stays the same.
class KeyedTwister {
 public:
  explicit KeyedTwister(std::uint32_t key = 0) { seed(key); }
  void seed(std::uint32_t key);
  std::uint32_t operator()();

 private:
  static constexpr int kN = 624;
  std::uint32_t mt_[kN];
  int next_ = kN;
};

// The three parts of a bit, in samples: SDA set while SCL is low, SCL high, SCL low again.
struct BitParts {
  int low_before;
  int high;
  int low_after;
};

class CaptureBuilder {
 public:
  // Each bit takes `samples_per_bit` samples (at least 3), in three nearly equal parts.
  explicit CaptureBuilder(int samples_per_bit = 3);
  explicit CaptureBuilder(BitParts parts);

  // Fills bits 2 to 15 of every word with random values: 14 bits of the keyed twister's each.
  CaptureBuilder& with_noise(std::uint32_t seed);
  // Lengthens each part of a bit or condition by 0 to `max_extra` random samples.
  CaptureBuilder& with_jitter(std::uint32_t seed, int max_extra);

  CaptureBuilder& idle(int samples = 2);
  // A START from an idle bus, or a repeated START while SCL is low.
  CaptureBuilder& start();
  CaptureBuilder& stop();
  CaptureBuilder& byte(std::uint8_t value);
  CaptureBuilder& bit(bool sda_high);
  CaptureBuilder& ack() { return bit(false); }
  CaptureBuilder& nack() { return bit(true); }
  // Raw line levels held for `samples` samples.
  CaptureBuilder& levels(bool scl_high, bool sda_high, int samples = 1);
  // One literal word, noise bits included.
  CaptureBuilder& word(std::uint16_t value);

  // The parts of the transfers of a serial memory, each from a START (repeated when the bus is
  // busy) and without the STOP, both answered with ACK:
  // the device addressed for writing, then the memory address;
  CaptureBuilder& address_memory(std::uint8_t device, std::uint8_t memory_address);
  // the device addressed for reading, then the data bytes, every one answered with ACK but the
  // last, which is answered with NACK when `nack_last`.
  CaptureBuilder& read(std::uint8_t device, const std::vector<std::uint8_t>& data,
                       bool nack_last = true);
  // A random read: address_memory, read, STOP.
  CaptureBuilder& random_read(std::uint8_t device, std::uint8_t memory_address,
                              const std::vector<std::uint8_t>& data);

  const std::vector<std::uint16_t>& words() const { return words_; }
  std::size_t size() const { return words_.size(); }
  // The capture file's content: the words, low byte first.
  std::string file_bytes() const;

 private:
  int part(int base);
  void put(bool scl_high, bool sda_high, int samples);

  int low_before_;
  int high_;
  int low_after_;
  bool scl_high_ = true;
  bool sda_high_ = true;
  bool noisy_ = false;
  KeyedTwister noise_;
  int max_jitter_ = 0;
  std::mt19937 jitter_;
  std::vector<std::uint16_t> words_;
};

std::string to_file_bytes(const std::vector<std::uint16_t>& words);

}  // namespace i2c::testing
