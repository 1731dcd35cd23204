// The number texts over any 80-bit pattern, invalid encodings included:
// decimalDigits against the C library's exact conversion, formatReal against
// the fixed-point rule applied to those digits as a decimal string, and
// truncateToInteger against its definition.
//
// Input: the 10 bytes of the extended value (little-endian, as in memory),
// then the count of decimals (a signed byte; 6 when absent).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/numbers/number_text.h"
#include "fuzz/check.h"

using console::Extended;

namespace {

// The 18 significant digits as a string, and the power of ten of the first.
struct Decimal {
  std::string digits = std::string(18, '0');
  int exponent = 0;
};

Decimal libraryDigits(Extended value) {
  Decimal d;
  // The arithmetic gives a pseudo-denormal pattern its normal encoding, of
  // the value the hardware takes it for; the C library would misread it.
  static volatile Extended one = 1;
  const Extended magnitude = std::fabs(value) * one;
  if (!(magnitude >= LDBL_MIN)) return d;
  char text[64];
  std::snprintf(text, sizeof text, "%.17Le", magnitude);  // d.ddddddddddddddddde+X
  d.digits = std::string(1, text[0]) + std::string(text + 2, 17);
  d.exponent = std::atoi(text + 20);
  return d;
}

// Adds one unit at the last digit of a digit string; "99" becomes "100".
void increment(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

std::string expectedText(Extended value, int decimals) {
  if (std::isnan(value)) return "NAN";
  const bool negative = std::signbit(value);
  if (std::isinf(value)) return negative ? "-INF" : "INF";
  const Decimal d = libraryDigits(value);
  if (d.exponent >= 36) {
    char exponent[8];
    std::snprintf(exponent, sizeof exponent, "E+%04d", d.exponent);
    return (negative ? "-" : " ") + d.digits.substr(0, 1) + "." + d.digits.substr(1) + exponent;
  }
  // The digits placed around the point, then rounded half away from zero at
  // the last decimal shown.
  const int integerDigits = d.exponent + 1;
  std::string integer, fraction;
  if (integerDigits <= 0) {
    integer = "0";
    fraction = std::string(static_cast<size_t>(-integerDigits), '0') + d.digits;
  } else if (integerDigits >= 18) {
    integer = d.digits + std::string(static_cast<size_t>(integerDigits - 18), '0');
  } else {
    integer = d.digits.substr(0, static_cast<size_t>(integerDigits));
    fraction = d.digits.substr(static_cast<size_t>(integerDigits));
  }
  fraction.resize(static_cast<size_t>(decimals) + 1, '0');
  const bool roundUp = fraction[static_cast<size_t>(decimals)] >= '5';
  fraction.resize(static_cast<size_t>(decimals));
  std::string all = integer + fraction;
  if (roundUp) increment(all);
  integer = all.substr(0, all.size() - fraction.size());
  fraction = all.substr(integer.size());
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
  return (negative ? "-" : "") + integer + (decimals > 0 ? "." + fraction : "");
}

void checkDigits(Extended value) {
  const console::DecimalDigits got = console::decimalDigits(value);
  const Decimal want = std::isfinite(value) ? libraryDigits(value) : Decimal{};
  for (int i = 0; i < 18; ++i) FUZZ_CHECK(got.digit[i] == want.digits[static_cast<size_t>(i)] - '0');
  FUZZ_CHECK(got.exponent == want.exponent);
}

void checkText(Extended value, int decimals) {
  char text[console::maxRealText];
  const int length = console::formatReal(value, decimals, text);
  FUZZ_CHECK(length >= 1 && length <= console::maxRealText);
  const int shown = decimals < 0 ? 0 : decimals > 18 ? 18 : decimals;
  FUZZ_CHECK(std::string(text, static_cast<size_t>(length)) == expectedText(value, shown));
}

void checkTruncation(Extended value) {
  const int32_t got = console::truncateToInteger(value);
  if (std::isnan(value)) {
    FUZZ_CHECK(got == 0);
  } else if (value >= 2147483648.0L) {
    FUZZ_CHECK(got == INT32_MAX);
  } else if (value <= -2147483649.0L) {
    FUZZ_CHECK(got == INT32_MIN);
  } else {
    // Toward zero: less than one away, never beyond the value.
    FUZZ_CHECK(std::fabs(value - got) < 1);
    FUZZ_CHECK(std::fabs(static_cast<Extended>(got)) <= std::fabs(value));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  Extended value = 0;
  std::memcpy(&value, data, 10);
  const int decimals = size > 10 ? static_cast<int8_t>(data[10]) : 6;
  checkDigits(value);
  checkText(value, decimals);
  checkTruncation(value);
  return 0;
}
