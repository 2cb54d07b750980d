/*
 * Cuts a byte stream into whole samples and turns each into a 16-bit word for the writer. feed
 * first completes a sample left over from the previous call, then passes the rest to feed_whole
 * and keeps the tail in partial_. feed_whole picks the loop: at_once_ when it has entries,
 * otherwise SCL in bit 0 and SDA in bit 1.
 */
#include "capture/packed_samples.h"

#include <algorithm>
#include <cstring>

namespace i2c::capture {

// Bit 10, for example, becomes byte 1, shift 2.
PackedSamples::PackedSamples(unsigned unitsize, unsigned scl_bit, unsigned sda_bit,
                             CaptureWriter& out)
    : unitsize_(unitsize),
      scl_byte_(scl_bit / 8),
      scl_shift_(scl_bit % 8),
      sda_byte_(sda_bit / 8),
      sda_shift_(sda_bit % 8),
      out_(out) {}

PackedSamples::PackedSamples(unsigned unitsize, const std::vector<unsigned>& bits,
                             CaptureWriter& out)
    : PackedSamples(unitsize, 0, 0, out) {
  for (std::size_t k = 0; k < bits.size() && k < 16; ++k) {
    // Skipping the bit leaves bit k of the words 0 and keeps the loop from reading beyond the
    // sample.
    if (bits[k] >= 8 * unitsize) continue;
    at_once_.push_back({bits[k] / 8, static_cast<unsigned char>(1u << (bits[k] % 8)),
                        static_cast<std::uint16_t>(1u << k)});
  }
  // An empty list would make feed_whole fall back to SCL and SDA; a mask of 0 matches nothing, so
  // each word is 0.
  if (at_once_.empty()) at_once_.push_back({0, 0, 0});  // all low
}

std::size_t PackedSamples::feed_at_once(const unsigned char* bytes, std::size_t count) {
  const std::size_t samples = count / unitsize_;
  for (std::size_t done = 0; done < samples;) {
    std::size_t n = samples - done;
    // n is read again after room, so a grant smaller than asked only means another round.
    unsigned char* at = out_.room(n);
    for (std::size_t j = 0; j < n; ++j) {
      const unsigned char* sample = bytes + (done + j) * unitsize_;
      unsigned word = 0;
      for (const Bit& b : at_once_) word |= (sample[b.byte] & b.mask) != 0 ? b.to : 0u;
      at[2 * j] = static_cast<unsigned char>(word);
      at[2 * j + 1] = static_cast<unsigned char>(word >> 8);
    }
    out_.appended(n);
    done += n;
  }
  return samples * unitsize_;
}

std::size_t PackedSamples::feed_whole(const unsigned char* bytes, std::size_t count) {
  if (!at_once_.empty()) return feed_at_once(bytes, count);
  const std::size_t samples = count / unitsize_;
  const unsigned char* scl = bytes + scl_byte_;
  const unsigned char* sda = bytes + sda_byte_;
  const auto scl_mask = static_cast<unsigned char>(1u << scl_shift_);
  const auto sda_mask = static_cast<unsigned char>(1u << sda_shift_);
  if (unitsize_ == 1) {
    // The common case, its words built where they are written, in a loop the compiler makes
    // a vector loop.
    for (std::size_t done = 0; done < samples;) {
      std::size_t n = samples - done;
      unsigned char* at = out_.room(n);
      const unsigned char* p = bytes + done;
      for (std::size_t j = 0; j < n; ++j) {
        at[2 * j] = static_cast<unsigned char>(((p[j] & scl_mask) != 0 ? 1u : 0u) |
                                               ((p[j] & sda_mask) != 0 ? 2u : 0u));
        at[2 * j + 1] = 0;
      }
      out_.appended(n);
      done += n;
    }
    return samples;
  }
  // Wider samples are reduced to one level byte each, 0 to 3, a block at a time.
  unsigned char level[kBlock];
  for (std::size_t base = 0; base < samples; base += kBlock) {
    const std::size_t n = std::min(kBlock, samples - base);
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t at = (base + j) * unitsize_;
      level[j] = static_cast<unsigned char>(((scl[at] & scl_mask) != 0 ? 1u : 0u) |
                                            ((sda[at] & sda_mask) != 0 ? 2u : 0u));
    }
    out_.append_levels(level, n);
  }
  return samples * unitsize_;
}

void PackedSamples::feed(const unsigned char* bytes, std::size_t count) {
  if (held_ != 0) {
    const std::size_t n = std::min<std::size_t>(unitsize_ - held_, count);
    std::memcpy(partial_ + held_, bytes, n);
    held_ += n;
    bytes += n;
    count -= n;
    // Still incomplete: the whole piece went into partial_.
    if (held_ < unitsize_) return;
    held_ = 0;
    feed_whole(partial_, unitsize_);
  }
  const std::size_t used = feed_whole(bytes, count);
  held_ = count - used;
  // With 4-byte samples, a 10-byte piece uses 8 and holds 2; the next piece gives its first 2
  // bytes to finish that sample. The tail is shorter than unitsize, so it fits partial_.
  std::memcpy(partial_, bytes + used, held_);
}

}  // namespace i2c::capture
