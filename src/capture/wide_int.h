// A 128-bit signed integer, two's complement, for the exact time arithmetic of the readers: what
// __int128 gives where the compiler has it, written out so that every compiler (MSVC too) builds
// the same code. Only the operations the readers use; overflow wraps, as unsigned arithmetic does.
#pragma once

#include <cstdint>
#include <type_traits>

namespace i2c::capture {

class WideInt {
 public:
  constexpr WideInt() = default;
  template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
  constexpr WideInt(T value) : low_(static_cast<std::uint64_t>(value)) {
    if constexpr (std::is_signed_v<T>) high_ = value < 0 ? ~std::uint64_t{0} : 0;
  }

  // The high 64 bits of a × b, unsigned: one instruction where the compiler has a 128-bit type.
  static constexpr std::uint64_t high_of_product(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 Product;
    return static_cast<std::uint64_t>((static_cast<Product>(a) * b) >> 64);
#else
    return full_product(a, b).high_;
#endif
  }

  // The low 64 bits, as a cast of __int128 gives them.
  explicit constexpr operator std::uint64_t() const { return low_; }

  constexpr bool negative() const { return (high_ >> 63) != 0; }

  friend constexpr bool operator==(const WideInt& a, const WideInt& b) {
    return a.high_ == b.high_ && a.low_ == b.low_;
  }
  friend constexpr bool operator!=(const WideInt& a, const WideInt& b) { return !(a == b); }
  friend constexpr bool operator<(const WideInt& a, const WideInt& b) {
    if (a.high_ != b.high_)
      return static_cast<std::int64_t>(a.high_) < static_cast<std::int64_t>(b.high_);
    return a.low_ < b.low_;
  }
  friend constexpr bool operator>(const WideInt& a, const WideInt& b) { return b < a; }
  friend constexpr bool operator<=(const WideInt& a, const WideInt& b) { return !(b < a); }
  friend constexpr bool operator>=(const WideInt& a, const WideInt& b) { return !(a < b); }

  constexpr WideInt operator-() const { return WideInt(~high_, ~low_) + WideInt(1); }
  friend constexpr WideInt operator+(const WideInt& a, const WideInt& b) {
    const std::uint64_t low = a.low_ + b.low_;
    return WideInt(a.high_ + b.high_ + static_cast<std::uint64_t>(low < a.low_), low);
  }
  friend constexpr WideInt operator-(const WideInt& a, const WideInt& b) { return a + -b; }
  friend constexpr WideInt operator*(const WideInt& a, const WideInt& b) {
    WideInt product = full_product(a.low_, b.low_);
    product.high_ += a.high_ * b.low_ + a.low_ * b.high_;
    return product;
  }
  // Rounded toward zero, as C++ divides.
  friend constexpr WideInt operator/(const WideInt& a, const WideInt& b) {
    const bool negative = a.negative() != b.negative();
    const WideInt quotient = unsigned_quotient(a.negative() ? -a : a, b.negative() ? -b : b);
    return negative ? -quotient : quotient;
  }
  friend constexpr WideInt operator<<(const WideInt& a, unsigned by) {
    if (by == 0) return a;
    if (by >= 64) return WideInt(a.low_ << (by - 64), 0);
    return WideInt(a.high_ << by | a.low_ >> (64 - by), a.low_ << by);
  }

  constexpr WideInt& operator+=(const WideInt& b) { return *this = *this + b; }
  constexpr WideInt& operator-=(const WideInt& b) { return *this = *this - b; }
  constexpr WideInt& operator*=(const WideInt& b) { return *this = *this * b; }
  constexpr WideInt& operator/=(const WideInt& b) { return *this = *this / b; }

 private:
  constexpr WideInt(std::uint64_t high, std::uint64_t low) : high_(high), low_(low) {}

  // a × b, all 128 bits, from products of 32-bit halves.
  static constexpr WideInt full_product(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
    const std::uint64_t low = a0 * b0;
    const std::uint64_t middle1 = a1 * b0 + (low >> 32);
    const std::uint64_t middle2 = a0 * b1 + (middle1 & 0xffffffffu);
    const std::uint64_t high = a1 * b1 + (middle1 >> 32) + (middle2 >> 32);
    return WideInt(high, middle2 << 32 | (low & 0xffffffffu));
  }

  // Of two values read as unsigned, bit by bit: the readers divide rarely, off their fast paths.
  static constexpr WideInt unsigned_quotient(const WideInt& a, const WideInt& b) {
    WideInt quotient;
    WideInt remainder;
    for (int bit = 127; bit >= 0; --bit) {
      remainder = remainder << 1;
      const std::uint64_t word = bit >= 64 ? a.high_ : a.low_;
      remainder.low_ |= (word >> (bit % 64)) & 1u;
      if (!unsigned_less(remainder, b)) {
        remainder = remainder - b;
        if (bit >= 64) {
          quotient.high_ |= std::uint64_t{1} << (bit - 64);
        } else {
          quotient.low_ |= std::uint64_t{1} << bit;
        }
      }
    }
    return quotient;
  }
  static constexpr bool unsigned_less(const WideInt& a, const WideInt& b) {
    return a.high_ != b.high_ ? a.high_ < b.high_ : a.low_ < b.low_;
  }

  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

}  // namespace i2c::capture
