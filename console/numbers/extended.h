// The extended real: the 80-bit x87 format (64-bit significand, 15-bit
// exponent), each operation rounded to nearest. Every real of both tools is
// of this type; results of the ratio search depend on its exact precision.
//
// Where long double is that format (x86), Extended is long double; elsewhere
// it is the software type, which gives the same results bit for bit. The
// build option SOFT_EXTENDED (CONSOLE_SOFT_EXTENDED) forces the software
// type on x86 too. Both types offer the same operations: the arithmetic
// operators and comparisons, construction from integers (exact), and the
// free functions below and in soft_extended.h. Code reads the format only
// through bitsOf and fromBits, never through the bytes of a long double.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "console/numbers/soft_extended.h"

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
// long double is the x87 format: the hardware type exists beside the software one.
#define CONSOLE_X87_LONG_DOUBLE 1
#endif

namespace console {

#if defined(CONSOLE_X87_LONG_DOUBLE) && !defined(CONSOLE_SOFT_EXTENDED)
using Extended = long double;
static_assert(FLT_EVAL_METHOD == 0 || FLT_EVAL_METHOD == 2, "unexpected evaluation method");
#else
using Extended = SoftExtended;
#endif

#ifdef CONSOLE_X87_LONG_DOUBLE

inline ExtendedBits bitsOf(long double x) {
  ExtendedBits bits;
  std::memcpy(&bits.significand, &x, sizeof bits.significand);
  std::memcpy(&bits.signExponent, reinterpret_cast<const unsigned char*>(&x) + 8, sizeof bits.signExponent);
  return bits;
}

template <>
inline long double fromBits<long double>(ExtendedBits bits) {
  long double x = 0;
  std::memcpy(&x, &bits.significand, sizeof bits.significand);
  std::memcpy(reinterpret_cast<unsigned char*>(&x) + 8, &bits.signExponent, sizeof bits.signExponent);
  return x;
}

inline bool isNaN(long double x) { return std::isnan(x); }
inline bool isInfinite(long double x) { return std::isinf(x); }
inline bool signBit(long double x) { return std::signbit(x); }
inline long double absolute(long double x) { return std::fabs(x); }
inline long double toLongDouble(long double x) { return x; }

// Toward zero, for |x| < 2^63.
inline int64_t truncateToInt64(long double x) { return static_cast<int64_t>(x); }

#endif

}  // namespace console
