#include "support/timed_bus.h"

#include <stdexcept>

namespace i2c::testing {
namespace {

class Wave {
 public:
  explicit Wave(const BusTimes& t) : t_(t) {}

  // `n` more samples of the present levels; a change made after it is an edge at the next one.
  void hold(int n) {
    for (int k = 0; k < n; ++k) words_.push_back(static_cast<std::uint16_t>(scl_ | (sda_ << 1)));
  }
  void start() {  // SCL high
    sda_ = 0;
    hold(t_.hd_sta);
    scl_ = 0;
  }
  // A low period that leaves SDA at `level`, then SCL high for `high` samples.
  void clock(unsigned level, int high, bool condition = false) {
    const int edge = condition && t_.condition_edge ? *t_.condition_edge
                     : t_.su_dat                    ? t_.low - *t_.su_dat
                                                    : t_.valid;
    if (edge < 0 || edge > t_.low) throw std::invalid_argument("the SDA edge is outside SCL low");
    if (level != sda_) {
      hold(edge);
      sda_ = level;
      hold(t_.low - edge);
    } else {
      hold(t_.low);
    }
    scl_ = 1;
    hold(high);
  }
  void byte(unsigned value, bool ack = true) {
    for (int bit = 7; bit >= 0; --bit) {
      clock((value >> bit) & 1u, t_.high);
      scl_ = 0;
    }
    clock(ack ? 0 : 1, t_.high);
    scl_ = 0;
  }
  void repeated_start() {
    clock(1, t_.su_sta, true);
    start();
  }
  void stop() {
    clock(0, t_.su_sto, true);
    sda_ = 1;
  }

  std::vector<std::uint16_t> words_;

 private:
  const BusTimes& t_;
  unsigned scl_ = 1;
  unsigned sda_ = 1;
};

}  // namespace

std::vector<std::uint16_t> timed_bus_words(const BusTimes& times) {
  Wave w(times);
  w.hold(4);
  w.start();
  w.byte(0x55);
  w.repeated_start();
  w.byte(0x55);
  w.stop();
  w.hold(times.buf);
  w.start();
  w.byte(0x55, !times.condition_edge);
  w.stop();
  w.hold(4);
  return w.words_;
}

}  // namespace i2c::testing
