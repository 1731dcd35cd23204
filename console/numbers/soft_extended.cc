#include "console/numbers/soft_extended.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "console/numbers/wide_integer.h"

namespace console {

namespace {

constexpr int maxExponent = exponentMask;
constexpr uint64_t integerBit = uint64_t{1} << 63;
constexpr uint64_t half = uint64_t{1} << 63;  // of the word below the significand

constexpr int exponentOf(SoftExtended x) { return x.signExponent & exponentMask; }
constexpr bool isZero(SoftExtended x) { return exponentOf(x) == 0 && x.significand == 0; }

constexpr SoftExtended pack(bool negative, int exponent, uint64_t significand) {
  return fromBits<SoftExtended>({significand, static_cast<uint16_t>((negative ? signMask : 0) | exponent)});
}

constexpr SoftExtended zero(bool negative) { return pack(negative, 0, 0); }
constexpr SoftExtended infinity(bool negative) { return pack(negative, maxExponent, integerBit); }

// What the x87 unit gives for an invalid operation: the negative quiet NaN
// with the smallest payload.
constexpr SoftExtended defaultNaN() { return pack(true, maxExponent, uint64_t{3} << 62); }

SoftExtended quietNaN(SoftExtended x, SoftExtended y) {
  SoftExtended nan = isNaN(x) ? x : y;
  nan.significand |= uint64_t{3} << 62;
  return nan;
}

// A finite non-zero value as significand * 2^(exponent - (exponentBias + 63)) with the
// integer bit set; subnormals get an exponent of 0 or below.
struct Unpacked {
  bool negative;
  int exponent;
  uint64_t significand;
};

Unpacked unpack(SoftExtended x) {
  Unpacked u{signBit(x), exponentOf(x), x.significand};
  if (u.exponent == 0) {
    const int shift = std::countl_zero(u.significand);
    u.significand <<= shift;
    u.exponent = 1 - shift;
  }
  return u;
}

// (high + low / 2^64) * 2^(exponent - (exponentBias + 63)), with high's top bit set,
// rounded to the format: to nearest with ties to even, at the subnormal
// position below the normal range, to infinity above it.
SoftExtended roundAndPack(bool negative, int exponent, uint64_t high, uint64_t low) {
  if (exponent < 1) {
    // Shift right into the subnormal position; what falls out leaves a
    // sticky bit, enough to tell the rounding apart.
    const int shift = 1 - exponent;
    if (shift > 64) return zero(negative);  // below half the smallest subnormal
    if (shift == 64) {
      low = high | (low != 0 ? 1 : 0);
      high = 0;
    } else {
      const bool lost = (low << (64 - shift)) != 0;
      low = (high << (64 - shift)) | (low >> shift) | (lost ? 1 : 0);
      high >>= shift;
    }
    exponent = 0;
  }
  if (low > half || (low == half && (high & 1) != 0)) {
    ++high;
    if (high == 0) {  // a carry into the next binade
      high = integerBit;
      ++exponent;
    }
  }
  // A subnormal that rounded up to the integer bit is the smallest normal.
  if (exponent == 0 && (high & integerBit) != 0) exponent = 1;
  if (exponent >= maxExponent) return infinity(negative);
  return pack(negative, exponent, high);
}

}  // namespace

SoftExtended::SoftExtended(long double value) {
#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
  std::memcpy(&significand, &value, sizeof significand);
  std::memcpy(&signExponent, reinterpret_cast<const unsigned char*>(&value) + 8, sizeof signExponent);
#else
  const bool negative = std::signbit(value);
  if (std::isnan(value)) {
    *this = defaultNaN();
    return;
  }
  if (std::isinf(value)) {
    *this = infinity(negative);
    return;
  }
  if (value == 0) {
    *this = zero(negative);
    return;
  }
  // |value| = f * 2^e with f in [1/2, 1); rounded once, at the 64th bit or,
  // below the normal range, at the subnormal position.
  int e = 0;
  const long double f = std::frexp(std::fabs(value), &e);
  const int exponent = e + 16382;
  const int shift = exponent < 1 ? 1 - exponent : 0;
  const long double scaled = std::nearbyint(std::ldexp(f, 64 - shift));
  if (shift == 0 && scaled == std::ldexp(1.0L, 64)) {
    *this = exponent + 1 >= maxExponent ? infinity(negative) : pack(negative, exponent + 1, integerBit);
    return;
  }
  const uint64_t bits = static_cast<uint64_t>(scaled);
  if (shift == 0) {
    *this = exponent >= maxExponent ? infinity(negative) : pack(negative, exponent, bits);
  } else {
    *this = pack(negative, (bits & integerBit) != 0 ? 1 : 0, bits);
  }
#endif
}

SoftExtended softExtendedGeneral::add(SoftExtended x, SoftExtended y) {
  if (isNaN(x) || isNaN(y)) return quietNaN(x, y);
  if (isInfinite(x)) return isInfinite(y) && signBit(x) != signBit(y) ? defaultNaN() : x;
  if (isInfinite(y)) return y;
  if (isZero(x)) return isZero(y) ? zero(signBit(x) && signBit(y)) : y;
  if (isZero(y)) return x;

  Unpacked a = unpack(x), b = unpack(y);
  if (b.exponent > a.exponent || (b.exponent == a.exponent && b.significand > a.significand)) std::swap(a, b);
  // b's significand aligned to a's in two words; bits beyond them only
  // leave a sticky bit, which sits far below the rounding position even
  // after the one-bit normalisation that a far-apart difference can need.
  const int distance = a.exponent - b.exponent;
  uint64_t bHigh, bLow;
  if (distance == 0) {
    bHigh = b.significand;
    bLow = 0;
  } else if (distance < 64) {
    bHigh = b.significand >> distance;
    bLow = b.significand << (64 - distance);
  } else if (distance < 128) {
    const int s = distance - 64;
    bHigh = 0;
    bLow = (b.significand >> s) | (s != 0 && (b.significand << (64 - s)) != 0 ? 1 : 0);
  } else {
    bHigh = 0;
    bLow = 1;
  }

  int exponent = a.exponent;
  if (a.negative == b.negative) {
    uint64_t high = a.significand + bHigh;
    uint64_t low = bLow;
    if (high < bHigh) {  // carry out: one bit right (only at distances below 64, where bit 0 of low is 0)
      low = (low >> 1) | (high << 63);
      high = (high >> 1) | integerBit;
      ++exponent;
    }
    return roundAndPack(a.negative, exponent, high, low);
  }

  uint64_t low = 0 - bLow;
  uint64_t high = a.significand - bHigh - (bLow != 0 ? 1 : 0);
  if (high == 0 && low == 0) return zero(false);  // exact cancellation gives +0
  if (high == 0) {
    high = low;
    low = 0;
    exponent -= 64;
  }
  if (const int shift = std::countl_zero(high); shift != 0) {
    high = (high << shift) | (low >> (64 - shift));
    low <<= shift;
    exponent -= shift;
  }
  return roundAndPack(a.negative, exponent, high, low);
}

SoftExtended softExtendedGeneral::multiply(SoftExtended x, SoftExtended y) {
  if (isNaN(x) || isNaN(y)) return quietNaN(x, y);
  const bool negative = signBit(x) != signBit(y);
  if (isInfinite(x) || isInfinite(y)) return isZero(x) || isZero(y) ? defaultNaN() : infinity(negative);
  if (isZero(x) || isZero(y)) return zero(negative);
  const Unpacked a = unpack(x), b = unpack(y);
  WideInteger p = multiplyWide(a.significand, b.significand);
  int exponent = a.exponent + b.exponent - 16382;
  if ((p.high & integerBit) == 0) {  // a product of two significands takes 127 or 128 bits
    p.high = (p.high << 1) | (p.low >> 63);
    p.low <<= 1;
    --exponent;
  }
  return roundAndPack(negative, exponent, p.high, p.low);
}

SoftExtended softExtendedGeneral::divide(SoftExtended x, SoftExtended y) {
  if (isNaN(x) || isNaN(y)) return quietNaN(x, y);
  const bool negative = signBit(x) != signBit(y);
  if (isInfinite(x)) return isInfinite(y) ? defaultNaN() : infinity(negative);
  if (isInfinite(y)) return zero(negative);
  if (isZero(y)) return isZero(x) ? defaultNaN() : infinity(negative);
  if (isZero(x)) return zero(negative);
  const Unpacked a = unpack(x), b = unpack(y);
  // A dividend of 127 or 128 bits gives a 64-bit quotient with its top bit set.
  int exponent = a.exponent - b.exponent + exponentBias;
  uint64_t high = a.significand >> 1, low = a.significand << 63;
  if (a.significand < b.significand) {
    high = a.significand;
    low = 0;
    --exponent;
  }
  const WideQuotient q = divideWide(high, low, b.significand);
  // The remainder only has to tell below or above the half: a quotient of
  // 64-bit significands never lies exactly halfway (its odd part would need
  // 65 bits).
  const uint64_t r = q.remainder;
  const uint64_t fraction = r == 0 ? 0 : r < b.significand - r ? 1 : half | 1;
  return roundAndPack(negative, exponent, q.quotient, fraction);
}

long double toLongDouble(SoftExtended x) {
#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
  long double value = 0;
  std::memcpy(&value, &x.significand, sizeof x.significand);
  std::memcpy(reinterpret_cast<unsigned char*>(&value) + 8, &x.signExponent, sizeof x.signExponent);
  return value;
#else
  const int exponent = exponentOf(x);
  long double magnitude;
  if (isNaN(x)) {
    magnitude = std::numeric_limits<long double>::quiet_NaN();
  } else if (isInfinite(x)) {
    magnitude = std::numeric_limits<long double>::infinity();
  } else {
    magnitude =
        std::ldexp(static_cast<long double>(x.significand), (exponent == 0 ? 1 : exponent) - (exponentBias + 63));
  }
  return signBit(x) ? -magnitude : magnitude;
#endif
}

}  // namespace console
