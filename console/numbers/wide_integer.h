// Unsigned 128-bit products and quotients built from 64-bit halves, for the
// significands of the software extended type. The compiler's 128-bit integer
// and the x86-64 divide instruction serve where they exist; the portable
// paths serve elsewhere (32-bit x86 has neither) and are tested against them.
#pragma once

#include <bit>
#include <cstdint>

namespace console {

// high * 2^64 + low
struct WideInteger {
  uint64_t high;
  uint64_t low;
};

struct WideQuotient {
  uint64_t quotient;
  uint64_t remainder;
};

constexpr WideInteger multiplyWidePortable(uint64_t x, uint64_t y) {
  const uint64_t x0 = x & 0xFFFFFFFFu, x1 = x >> 32;
  const uint64_t y0 = y & 0xFFFFFFFFu, y1 = y >> 32;
  const uint64_t p00 = x0 * y0, p01 = x0 * y1, p10 = x1 * y0, p11 = x1 * y1;
  // The three terms of weight 2^32 and the carry from below; at most 3 * (2^32 - 1).
  const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
}

// (high * 2^64 + low) / divisor for high < divisor, so that the quotient
// fits in 64 bits. Long division in base 2^32 with a normalised divisor
// (Knuth's algorithm D): each estimated digit is at most two too large.
constexpr WideQuotient divideWidePortable(uint64_t high, uint64_t low, uint64_t divisor) {
  constexpr uint64_t base = uint64_t{1} << 32;
  const int shift = std::countl_zero(divisor);
  divisor <<= shift;
  const uint64_t top = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
  const uint64_t rest = low << shift;
  const uint64_t d1 = divisor >> 32, d0 = divisor & 0xFFFFFFFFu;
  const uint64_t r1 = rest >> 32, r0 = rest & 0xFFFFFFFFu;

  uint64_t q1 = top / d1;
  uint64_t estimate = top - q1 * d1;
  while (q1 >= base || q1 * d0 > ((estimate << 32) | r1)) {
    --q1;
    estimate += d1;
    if (estimate >= base) break;
  }
  // Below the divisor, so the wrap-around of the 64-bit arithmetic cancels.
  const uint64_t middle = (top << 32) + r1 - q1 * divisor;

  uint64_t q0 = middle / d1;
  estimate = middle - q0 * d1;
  while (q0 >= base || q0 * d0 > ((estimate << 32) | r0)) {
    --q0;
    estimate += d1;
    if (estimate >= base) break;
  }
  const uint64_t remainder = ((middle << 32) + r0 - q0 * divisor) >> shift;
  return {(q1 << 32) | q0, remainder};
}

inline WideInteger multiplyWide(uint64_t x, uint64_t y) {
#if defined(__SIZEOF_INT128__)
  __extension__ using Unsigned128 = unsigned __int128;
  const Unsigned128 product = static_cast<Unsigned128>(x) * y;
  return {static_cast<uint64_t>(product >> 64), static_cast<uint64_t>(product)};
#else
  return multiplyWidePortable(x, y);
#endif
}

inline WideQuotient divideWide(uint64_t high, uint64_t low, uint64_t divisor) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // One divq; the library's 128-bit division takes several times as long.
  uint64_t quotient, remainder;
  __asm__("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(divisor) : "cc");
  return {quotient, remainder};
#else
  return divideWidePortable(high, low, divisor);
#endif
}

}  // namespace console
