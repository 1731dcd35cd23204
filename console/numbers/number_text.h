// Number texts: the decimal text of an integer, the fixed-point text of an
// extended real, and the conversions from text and from reals to integers.
// Pure functions; the TextSink writes of console.h use them.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/numbers/extended.h"

namespace console {

// Longest text formatReal can produce (sign, 36 integer digits, point, 18 decimals).
constexpr int maxRealText = 64;
// Longest text formatInteger can produce (-2147483648).
constexpr int maxIntegerText = 11;

// The one way from an integer to its decimal digits, inline for the
// report's lines, whose numbers are most of what they hold.
//
// The last count decimal digits of magnitude into out[0, count), zeros
// before the first where it has fewer.
inline void putDigits(char* out, uint64_t magnitude, int count) {
  char* digit = out + count;
  do {
    *--digit = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (digit != out);
}

// How many characters value takes in decimal, its '-' included. Numbers of
// one or two digits, most of a report's, without the loop.
inline int decimalLength(int64_t value) {
  if (value >= 0 && value < 100) return value < 10 ? 1 : 2;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int length = value < 0 ? 2 : 1;
  for (; magnitude >= 10; magnitude /= 10) ++length;
  return length;
}

// value in decimal into out[0, length), length its decimalLength.
inline void putDecimal(char* out, int64_t value, int length) {
  if (value >= 0 && value < 100) {
    const unsigned small = static_cast<unsigned>(value);
    if (length == 1) {
      out[0] = static_cast<char>('0' + small);
    } else {
      out[0] = static_cast<char>('0' + small / 10);
      out[1] = static_cast<char>('0' + small % 10);
    }
    return;
  }
  if (value < 0) {
    *out++ = '-';
    --length;
  }
  // In unsigned arithmetic, so that the lowest value needs no case.
  putDigits(out, value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value), length);
}

// Decimal text of value into out (at least maxIntegerText bytes); returns its length.
int formatInteger(int32_t value, char* out);

// Fixed-point text with that many decimals (0-18, more act as 18, fewer than
// 0 as 0) into out (at least maxRealText bytes); returns its length. The
// last digit shown is rounded half away from zero from the 18 digits of
// decimalDigits; "-" for every value with the sign bit set, also when it
// rounds to zero. Magnitudes whose 18 digits reach 10^36: " d.ddddddddddddddddd"
// (or "-" first), "E+" and four exponent digits. Infinities give "INF" or
// "-INF", invalid values "NAN".
int formatReal(Extended value, int decimals, char* out);

// The 18 most significant decimal digits of |value|, rounded to nearest from
// the exact binary value (an exact tie to an even 18th digit), and the power
// of ten that digit[0] stands for. Zero, values below the normal range and
// non-finite values give all digits 0 and exponent 0.
struct DecimalDigits {
  uint8_t digit[18];
  int exponent;
};

DecimalDigits decimalDigits(Extended value);

struct ParsedInteger {
  int32_t value = 0;
  int16_t errorPosition = 0;  // 0: the whole text converted; else 1-based position of the fault
};

// Leading blanks, an optional sign, then decimal digits or "$" and
// hexadecimal digits. Texts longer than 255 characters are cut at 255.
ParsedInteger parseInteger(std::string_view text);

// Toward zero; beyond the 32-bit range the nearest end of it, NaN gives 0.
int32_t truncateToInteger(Extended x);

}  // namespace console
