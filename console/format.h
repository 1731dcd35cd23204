// Number texts: the decimal text of an integer, the fixed-point text of an
// extended real, and the conversions from text and from reals to integers.
// Pure functions; the TextSink writes of console.h use them.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/extended.h"

namespace console {

// Longest text formatReal can produce (sign, 36 integer digits, point, 18 decimals).
constexpr int maxRealText = 64;
// Longest text formatInteger can produce (-2147483648).
constexpr int maxIntegerText = 11;

// Decimal text of value into out (at least maxIntegerText bytes); returns its length.
int formatInteger(int32_t value, char* out);

// Fixed-point text with that many decimals (0-18, more act as 18, fewer than
// 0 as 0) into out (at least maxRealText bytes); returns its length.
int formatReal(Extended value, int decimals, char* out);

struct ParsedInteger {
  int32_t value = 0;
  int16_t errorPosition = 0;  // 0: the whole text converted; else 1-based position of the fault
};

ParsedInteger parseInteger(std::string_view text);

// Toward zero.
int32_t truncateToInteger(Extended x);

}  // namespace console
