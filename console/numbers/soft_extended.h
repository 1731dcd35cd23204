// The 80-bit x87 double extended format in software, for processors whose
// long double is another format: a 64-bit significand with an explicit
// integer bit, a 15-bit exponent, every operation rounded to nearest with
// ties to even, gradual underflow, signed zeros, infinities and NaN. The
// results of +, -, *, / and the conversions are those of the x87 unit with
// its precision control at 64 bits, bit for bit; NaN payloads are not kept
// (any NaN gives a NaN). Only canonical encodings are expected as operands.
#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "console/base/bit_cast.h"
#include "console/numbers/wide_integer.h"

namespace console {

// The fields of the format. exponent = signExponent & exponentMask, bias
// exponentBias (16383):
//   1 to 32766: (-1)^sign * significand * 2^(exponent - 16446), integer bit (63) set
//   0: (-1)^sign * significand * 2^-16445, integer bit clear (zero and subnormals)
//   32767: infinity (significand 2^63 exactly) or NaN
struct ExtendedBits {
  uint64_t significand = 0;
  uint16_t signExponent = 0;  // bit 15 the sign
};

constexpr uint16_t exponentMask = 0x7FFF;  // of signExponent; all ones: infinite or NaN
constexpr uint16_t signMask = 0x8000;
constexpr int exponentBias = 16383;  // the exponent of 1

struct SoftExtended {
  // The x87 memory layout: ten bytes, the significand first.
  uint64_t significand = 0;
  uint16_t signExponent = 0;

  constexpr SoftExtended() = default;

  // Exact for every integer up to 64 bits.
  template <std::integral Integer>
  constexpr SoftExtended(Integer value) {
    if (value == 0) return;
    uint64_t magnitude = static_cast<uint64_t>(value);
    bool negative = false;
    if constexpr (std::is_signed_v<Integer>) {
      negative = value < 0;
      if (negative) magnitude = 0 - magnitude;
    }
    const int shift = std::countl_zero(magnitude);
    significand = magnitude << shift;
    signExponent = static_cast<uint16_t>((negative ? signMask : 0) | (exponentBias + 63 - shift));
  }

  // Exact: every double is an extended value.
  constexpr SoftExtended(double value) {
    const uint64_t bits = bit_cast<uint64_t>(value);
    const uint16_t sign = (bits >> 63) != 0 ? signMask : 0;
    const int exponent = static_cast<int>(bits >> 52) & 0x7FF;
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    signExponent = sign;
    if (exponent == 0x7FF) {
      signExponent |= exponentMask;
      significand = (uint64_t{1} << 63) | (fraction != 0 ? uint64_t{1} << 62 : 0) | (fraction << 11);
    } else if (exponent != 0) {
      signExponent |= static_cast<uint16_t>(exponent - 1023 + exponentBias);
      significand = (uint64_t{1} << 63) | (fraction << 11);
    } else if (fraction != 0) {  // a subnormal double is a normal extended value
      const int shift = std::countl_zero(fraction);
      signExponent |= static_cast<uint16_t>(-1074 + 63 - shift + exponentBias);
      significand = fraction << shift;
    }
  }

  // Exact where long double is the x87 format (or narrower); from a wider
  // long double, rounded to nearest once, as the x87 unit would load it.
  SoftExtended(long double value);
};

template <class Real>
Real fromBits(ExtendedBits bits);

template <>
constexpr SoftExtended fromBits<SoftExtended>(ExtendedBits bits) {
  SoftExtended x;
  x.significand = bits.significand;
  x.signExponent = bits.signExponent;
  return x;
}

constexpr ExtendedBits bitsOf(SoftExtended x) { return {x.significand, x.signExponent}; }

constexpr bool isNaN(SoftExtended x) {
  return (x.signExponent & exponentMask) == exponentMask && x.significand != uint64_t{1} << 63;
}
constexpr bool isInfinite(SoftExtended x) {
  return (x.signExponent & exponentMask) == exponentMask && x.significand == uint64_t{1} << 63;
}
constexpr bool signBit(SoftExtended x) { return (x.signExponent & signMask) != 0; }

constexpr SoftExtended absolute(SoftExtended x) {
  x.signExponent &= exponentMask;
  return x;
}

constexpr SoftExtended operator-(SoftExtended x) {
  x.signExponent ^= signMask;
  return x;
}

// Every case of the four operations, out of line. The operators below
// handle the common one inline (finite non-zero operands, a normal result)
// and hand everything else to these.
namespace softExtendedGeneral {
SoftExtended add(SoftExtended x, SoftExtended y);
SoftExtended multiply(SoftExtended x, SoftExtended y);
SoftExtended divide(SoftExtended x, SoftExtended y);
}  // namespace softExtendedGeneral

namespace softExtendedFast {

constexpr uint64_t integerBit = uint64_t{1} << 63;
constexpr uint64_t half = uint64_t{1} << 63;  // of the word below the significand

constexpr int exponentOf(SoftExtended x) { return x.signExponent & exponentMask; }

// Normal: neither zero, subnormal, infinite nor NaN.
constexpr bool normal(SoftExtended x) { return static_cast<unsigned>(exponentOf(x) - 1) < 0x7FFEu; }

// (high + low / 2^64) * 2^(exponent - (exponentBias + 63)), high's top bit set and
// exponent 1 to 32766, rounded to nearest with ties to even. A carry out of
// the largest binade gives exactly the encoding of infinity.
[[gnu::always_inline]] inline SoftExtended round(bool negative, int exponent, uint64_t high, uint64_t low) {
  // Without a branch: which way it goes is a coin toss.
  high += static_cast<uint64_t>((low > half) | ((low == half) & static_cast<bool>(high & 1)));
  if (high == 0) {
    high = integerBit;
    ++exponent;
  }
  return fromBits<SoftExtended>({high, static_cast<uint16_t>((negative ? signMask : 0) | exponent)});
}

[[gnu::always_inline]] inline SoftExtended add(SoftExtended x, SoftExtended y) {
  if (normal(x) && normal(y)) {
    if (exponentOf(y) > exponentOf(x) || (exponentOf(y) == exponentOf(x) && y.significand > x.significand)) {
      const SoftExtended larger = y;
      y = x;
      x = larger;
    }
    const int distance = exponentOf(x) - exponentOf(y);
    if (distance < 64) {
      const bool negative = signBit(x);
      int exponent = exponentOf(x);
      const uint64_t yHigh = y.significand >> distance;
      const uint64_t yLow = (y.significand << 1) << (63 - distance);
      if (signBit(y) == negative) {
        uint64_t high = x.significand + yHigh;
        uint64_t low = yLow;
        if (high < yHigh) {
          low = (low >> 1) | (high << 63);  // bit 0 of low is 0 at these distances
          high = (high >> 1) | integerBit;
          if (++exponent == exponentMask)
            return fromBits<SoftExtended>({integerBit, static_cast<uint16_t>(x.signExponent | exponentMask)});
        }
        return round(negative, exponent, high, low);
      }
      uint64_t low = 0 - yLow;
      uint64_t high = x.significand - yHigh - (yLow != 0 ? 1 : 0);
      if (high != 0) {
        const int shift = std::countl_zero(high);
        if (exponent - shift >= 1) {
          if (shift != 0) {
            high = (high << shift) | (low >> (64 - shift));
            low <<= shift;
          }
          return round(negative, exponent - shift, high, low);
        }
      }
    }
  }
  return softExtendedGeneral::add(x, y);
}

}  // namespace softExtendedFast

[[gnu::always_inline]] inline SoftExtended operator+(SoftExtended x, SoftExtended y) {
  return softExtendedFast::add(x, y);
}
[[gnu::always_inline]] inline SoftExtended operator-(SoftExtended x, SoftExtended y) {
  return softExtendedFast::add(x, -y);
}

[[gnu::always_inline]] inline SoftExtended operator*(SoftExtended x, SoftExtended y) {
  using namespace softExtendedFast;
  if (normal(x) && normal(y)) {
    WideInteger p = multiplyWide(x.significand, y.significand);
    int exponent = exponentOf(x) + exponentOf(y) - 16382;
    if ((p.high & integerBit) == 0) {
      p.high = (p.high << 1) | (p.low >> 63);
      p.low <<= 1;
      --exponent;
    }
    if (exponent >= 1 && exponent < exponentMask) return round(signBit(x) != signBit(y), exponent, p.high, p.low);
  }
  return softExtendedGeneral::multiply(x, y);
}

[[gnu::always_inline]] inline SoftExtended operator/(SoftExtended x, SoftExtended y) {
  using namespace softExtendedFast;
  if (normal(x) && normal(y)) {
    // Without a branch again: the smaller significand is a coin toss.
    const bool smaller = x.significand < y.significand;
    const int exponent = exponentOf(x) - exponentOf(y) + exponentBias - smaller;
    const uint64_t high = x.significand >> (smaller ? 0 : 1);
    const uint64_t low = smaller ? 0 : x.significand << 63;
    if (exponent >= 1 && exponent < exponentMask) {
      const WideQuotient q = divideWide(high, low, y.significand);
      // The remainder only has to tell below or above the half: a quotient
      // of 64-bit significands never lies exactly halfway.
      const uint64_t r = q.remainder;
      const uint64_t fraction = r == 0 ? 0 : r < y.significand - r ? 1 : half | 1;
      return round(signBit(x) != signBit(y), exponent, q.quotient, fraction);
    }
  }
  return softExtendedGeneral::divide(x, y);
}

inline SoftExtended& operator+=(SoftExtended& x, SoftExtended y) { return x = x + y; }
inline SoftExtended& operator-=(SoftExtended& x, SoftExtended y) { return x = x - y; }
inline SoftExtended& operator*=(SoftExtended& x, SoftExtended y) { return x = x * y; }
inline SoftExtended& operator/=(SoftExtended& x, SoftExtended y) { return x = x / y; }

// IEEE comparisons: a NaN is unordered with everything, +0 equals -0.
constexpr std::partial_ordering operator<=>(SoftExtended x, SoftExtended y) {
  if (isNaN(x) || isNaN(y)) return std::partial_ordering::unordered;
  const bool xZero = (x.signExponent & exponentMask) == 0 && x.significand == 0;
  const bool yZero = (y.signExponent & exponentMask) == 0 && y.significand == 0;
  if (xZero && yZero) return std::partial_ordering::equivalent;
  if (signBit(x) != signBit(y)) return signBit(x) ? std::partial_ordering::less : std::partial_ordering::greater;
  // Canonical encodings order like their exponent and significand.
  std::strong_ordering magnitude = (x.signExponent & exponentMask) <=> (y.signExponent & exponentMask);
  if (magnitude == 0) magnitude = x.significand <=> y.significand;
  return signBit(x) ? 0 <=> magnitude : magnitude;
}

constexpr bool operator==(SoftExtended x, SoftExtended y) { return (x <=> y) == 0; }

// Toward zero, for |x| < 2^63; everything else (NaN too) gives INT64_MIN,
// as the x87 conversion does.
constexpr int64_t truncateToInt64(SoftExtended x) {
  const int exponent = x.signExponent & exponentMask;
  if (exponent < exponentBias) return 0;  // below 1, zero and subnormals too
  const int shift = exponentBias + 63 - exponent;
  if (shift <= 0) return INT64_MIN;  // 2^63 and beyond, infinities, NaN
  const uint64_t magnitude = x.significand >> shift;
  return static_cast<int64_t>(signBit(x) ? 0 - magnitude : magnitude);
}

// Exact where long double is the x87 format or IEEE binary128.
long double toLongDouble(SoftExtended x);

}  // namespace console

template <>
class std::numeric_limits<console::SoftExtended> {
  using T = console::SoftExtended;
  static constexpr T make(uint16_t signExponent, uint64_t significand) {
    return console::fromBits<T>({significand, signExponent});
  }

 public:
  static constexpr bool is_specialized = true;
  static constexpr bool is_signed = true;
  static constexpr bool is_integer = false;
  static constexpr bool is_exact = false;
  static constexpr bool has_infinity = true;
  static constexpr bool has_quiet_NaN = true;
  static constexpr bool has_signaling_NaN = true;
  static constexpr bool is_iec559 = true;
  static constexpr bool is_bounded = true;
  static constexpr bool is_modulo = false;
  static constexpr float_round_style round_style = round_to_nearest;
  static constexpr int radix = 2;
  static constexpr int digits = 64;
  static constexpr int digits10 = 18;
  static constexpr int max_digits10 = 21;
  static constexpr int min_exponent = -16381;
  static constexpr int min_exponent10 = -4931;
  static constexpr int max_exponent = 16384;
  static constexpr int max_exponent10 = 4932;

  static constexpr T min() { return make(1, uint64_t{1} << 63); }
  static constexpr T max() { return make(0x7FFE, ~uint64_t{0}); }
  static constexpr T lowest() { return make(0xFFFE, ~uint64_t{0}); }
  static constexpr T epsilon() { return make(console::exponentBias - 63, uint64_t{1} << 63); }
  static constexpr T round_error() { return make(16382, uint64_t{1} << 63); }
  static constexpr T infinity() { return make(console::exponentMask, uint64_t{1} << 63); }
  static constexpr T quiet_NaN() { return make(console::exponentMask, uint64_t{3} << 62); }
  static constexpr T signaling_NaN() { return make(console::exponentMask, (uint64_t{1} << 63) | 1); }
  static constexpr T denorm_min() { return make(0, 1); }
};
