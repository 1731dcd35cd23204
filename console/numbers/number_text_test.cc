/*
 * Checks the conversions between numbers and text in both directions, along with the 18-digit step
 * beneath the real texts. Most tests are tables of input and expected result, which small helpers
 * run through the functions and compare. Others draw values from generators with fixed seeds and
 * take their reference from the C library's printf, strtoll and strtoull. The digit step is
 * compared with printf on its own first. The comparison of whole real texts then relies on those
 * same digits to leave out inputs where the two rounding rules may differ.
 */
#include "console/numbers/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace console {
namespace {

using limits = std::numeric_limits<Extended>;
const Extended third = Extended(1) / 3;

// formatReal writes no terminating zero, so the returned length alone delimits the text. The
// bounds use EXPECT because the ASSERT macros return without a value and cannot stand in a
// function that returns a string.
std::string realText(Extended value, int decimals) {
  char out[maxRealText];
  int n = formatReal(value, decimals, out);
  EXPECT_GT(n, 0);
  EXPECT_LE(n, maxRealText);
  return std::string(out, n);
}

// The buffer fits -2147483648 exactly, with no room for a terminator, and none is written.
// formatInteger runs as an argument, so out is filled before the string constructor reads it.
std::string integerText(int32_t value) {
  char out[maxIntegerText];
  return std::string(out, formatInteger(value, out));
}

TEST(FormatIntegerTest, DecimalDigitsWithSign) {
  struct Case {
    int32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {-5, "-5"},
      {10, "10"},
      {-1000000000, "-1000000000"},
      {2147483647, "2147483647"},
      {INT32_MIN, "-2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(integerText(c.value), c.text) << c.value;
}

// The 64-bit counters' digits, against the library's: the lengths on both
// sides of every power of ten and the two ends of the range.
TEST(FormatIntegerTest, SixtyFourBitsAsTheLibraryWritesThem) {
  std::vector<int64_t> values = {0, INT64_MAX, INT64_MIN, INT64_MIN + 1};
  // The bound keeps 10 * power - 1 from overflowing: the last round has power 10^17 and reaches
  // 999999999999999999. Each v is therefore at least 0 and can be negated, but INT64_MIN never
  // comes up and has to stand in the list above.
  for (int64_t power = 1; power <= INT64_MAX / 10; power *= 10)
    for (const int64_t v : {power - 1, power, power + 1, 10 * power - 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
  for (const int64_t value : values) {
    char out[21];
    const int length = decimalLength(value);
    // The longest text, -9223372036854775808, has 20 characters. ASSERT leaves the test before
    // putDecimal could write a longer one past out.
    ASSERT_LE(length, 20);
    putDecimal(out, value, length);
    EXPECT_EQ(std::string(out, static_cast<size_t>(length)), std::to_string(value));
  }
}

// A fixed count of digits: zeros before the first, the lowest kept.
TEST(FormatIntegerTest, DigitsOfAFixedCount) {
  // 1234 in three digits gives 234, because putDigits works from the low end and stops at the
  // start of out. Counts begin at 1, since it writes a digit before it tests for the end.
  const struct {
    uint64_t magnitude;
    int count;
    const char* text;
  } cases[] = {{5, 3, "005"}, {42, 3, "042"}, {255, 3, "255"}, {1234, 3, "234"}, {0, 1, "0"}};
  for (const auto& c : cases) {
    char out[8];
    putDigits(out, c.magnitude, c.count);
    EXPECT_EQ(std::string(out, static_cast<size_t>(c.count)), c.text) << c.magnitude;
  }
}

struct RealCase {
  Extended value;
  int decimals;
  const char* text;
};

void expectTexts(const RealCase* begin, const RealCase* end) {
  for (const RealCase* c = begin; c != end; ++c) {
    char exact[80];
    // 22 significant digits are enough to tell any two 64-bit significands apart, so a failure
    // message shows on which side of a decimal half the binary value lies.
    std::snprintf(exact, sizeof exact, "%.21Le", toLongDouble(c->value));
    EXPECT_EQ(realText(c->value, c->decimals), c->text) << exact << " with " << c->decimals << " decimals";
  }
}

// 1/128 is 0.0078125: digits 78125 and exponent -3, so six decimals keep 6 - 3 + 1 = 4 digits and
// the 5 after them turns 7812 into 7813. For 0.05 with one decimal no digit is kept, yet its
// leading 5 still rounds up to 0.1.
TEST(FormatRealTest, RoundsHalfAwayFromZeroAtTheLastDigitShown) {
  const RealCase cases[] = {
      {Extended(2) / 3, 6, "0.666667"},
      {5.0L, 8, "5.00000000"},
      {-1.5L, 0, "-2"},
      {2.5L, 0, "3"},
      {0.5L, 0, "1"},
      {1.0L / 128.0L, 6, "0.007813"},
      {0.125L, 2, "0.13"},
      {-0.125L, 2, "-0.13"},
      {0.0L, 0, "0"},
      {0.0L, 3, "0.000"},
      {100.0L, 0, "100"},
      {123.456L, 1, "123.5"},
      {0.05L, 1, "0.1"},
      {0.04L, 1, "0.0"},
      {-7.142857142857142857L, 6, "-7.142857"},
      {Extended(1) / 7, 18, "0.142857142857142857"},
  };
  expectTexts(std::begin(cases), std::end(cases));
}

// 9.5 without decimals keeps one digit. The carry turns the 9 into 0 and runs off the left end, so
// digit[0] becomes 1 and the exponent goes from 0 to 1, giving 10.
TEST(FormatRealTest, CarryRunsLeftAndCanAddAnIntegerDigit) {
  // clang-format off
  const RealCase cases[] = {
      {9.9999995L, 6, "10.000000"},
      {0.9999999999L, 3, "1.000"},
      {999999.9999996L, 6, "1000000.000000"},
      {-999.96L, 1, "-1000.0"},
      {0.0096L, 2, "0.01"},
      {9.5L, 0, "10"},
  };
  // clang-format on
  expectTexts(std::begin(cases), std::end(cases));
}

// The sign comes from the sign bit before any rounding, so it survives when every shown digit is
// 0. The last two rows are so small that formatReal skips the digit conversion altogether.
TEST(FormatRealTest, MinusForEveryNegativeValue) {
  // clang-format off
  const RealCase cases[] = {
      {-0.0000001L, 6, "-0.000000"},
      {-0.0L, 0, "-0"},
      {-0.0L, 2, "-0.00"},
      {-0.4L, 0, "-0"},
      {-1e-30L, 4, "-0.0000"},
      {-limits::min() / 4, 18, "-0.000000000000000000"},
  };
  // clang-format on
  expectTexts(std::begin(cases), std::end(cases));
}

// 1 + third has the digits 1 and seventeen 3s. Its eighteenth decimal would be digit index 18,
// past the array, so a 0 is written there. 1e35 is the largest power of ten still in fixed-point
// form.
TEST(FormatRealTest, ShowsAtMostEighteenSignificantDigits) {
  const RealCase cases[] = {
      // 9223372036854775808: the 19th digit rounds the 18th up, then zeros.
      {9223372036854775808.0L, 0, "9223372036854775810"},
      {9223372036854775808.0L, 2, "9223372036854775810.00"},
      {1e35L, 2, "100000000000000000000000000000000000.00"},
      {123456789012345678.9L, 1, "123456789012345679.0"},
      {third, 18, "0.333333333333333333"},
      {third, 17, "0.33333333333333333"},
      {Extended(2) / 3, 18, "0.666666666666666667"},
      {Extended(2) / 3, 17, "0.66666666666666667"},
      {1 + third, 18, "1.333333333333333330"},
      // The 18 digits are rounded first, so these round up although the
      // binary value lies below the half.
      {0.4999999999999999999L, 0, "1"},
      {4.99999999999999999999e-19L, 18, "0.000000000000000001"},
      {0.49999999999999999L, 0, "0"},
      {1e-19L, 18, "0.000000000000000000"},
      {5e-19L, 18, "0.000000000000000001"},
  };
  expectTexts(std::begin(cases), std::end(cases));
}

// The clamp comes before the count of kept digits is worked out, so 32767 behaves as 18 and -32768
// as 0.
TEST(FormatRealTest, DecimalsAreLimitedToZeroToEighteen) {
  const RealCase cases[] = {
      {third, 25, "0.333333333333333333"},
      {third, 32767, "0.333333333333333333"},
      {2.5L, -3, "3"},
      {-1.25L, -32768, "-1"},
  };
  expectTexts(std::begin(cases), std::end(cases));
}

TEST(FormatRealTest, BelowTheNormalRangeCountsAsZero) {
  const RealCase cases[] = {
      {limits::min() / 2, 18, "0.000000000000000000"},
      {limits::min(), 18, "0.000000000000000000"},
      {limits::denorm_min(), 0, "0"},
  };
  expectTexts(std::begin(cases), std::end(cases));
  // Asked directly, because formatReal answers values this small without calling decimalDigits and
  // would not show its own result for a subnormal.
  DecimalDigits d = decimalDigits(limits::min() / 2);
  EXPECT_EQ(d.exponent, 0);
  EXPECT_EQ(d.digit[0], 0);
}

// The form is chosen by the exponent after rounding to 18 digits. 1e36 has no exact 64-bit
// significand, as 5^36 takes 84 bits, but its 18 digits round to 1 followed by zeros with exponent
// 36. The decimals argument has no effect here: 17 are shown throughout.
TEST(FormatRealTest, ScientificFromTenToTheThirtySix) {
  // clang-format off
  const RealCase cases[] = {
      {1e36L, 2, " 1.00000000000000000E+0036"},
      {-1e36L, 0, "-1.00000000000000000E+0036"},
      {1.25e100L, 18, " 1.25000000000000000E+0100"},
      {limits::max(), 6, " 1.18973149535723177E+4932"},
      {-limits::max(), 6, "-1.18973149535723177E+4932"},
  };
  // clang-format on
  expectTexts(std::begin(cases), std::end(cases));
}

// Positive infinity gets no leading blank, unlike the scientific form.
TEST(FormatRealTest, NonFiniteValuesHaveAText) {
  const RealCase cases[] = {
      {limits::infinity(), 2, "INF"},
      {-limits::infinity(), 2, "-INF"},
      {limits::quiet_NaN(), 2, "NAN"},
  };
  expectTexts(std::begin(cases), std::end(cases));
}

// Joins digits and exponent so that one comparison covers both. The exponent belongs to the first
// digit: 100000000000000002 E18 stands for 1.00000000000000002 * 10^18.
std::string digitsText(const DecimalDigits& d) {
  std::string s;
  for (uint8_t v : d.digit) s += static_cast<char>('0' + v);
  return s + " E" + std::to_string(d.exponent);
}

// 12345678901234567.25 is 49382715604938269 / 4, which becomes 1234567890123456725 / 10^2. Its
// 19th digit is a 5 with nothing after it, so the even 2 before it stays, and the exponent is 19 -
// 1 - 2 = 16. With .75 the odd 7 goes up to 8. In the last row the carry passes through all 18
// nines and raises the exponent.
TEST(DecimalDigitsTest, ExactTiesAtTheEighteenthDigitGoToEven) {
  struct Case {
    Extended value;
    const char* digits;
    // clang-format off
  } cases[] = {
      {1000000000000000005.0L, "100000000000000000 E18"},
      {1000000000000000015.0L, "100000000000000002 E18"},
      {1000000000000000025.0L, "100000000000000002 E18"},
      {1000000000000000025.5L, "100000000000000003 E18"},
      {12345678901234567.25L, "123456789012345672 E16"},
      {12345678901234567.75L, "123456789012345678 E16"},
      {9999999999999999995.0L, "100000000000000000 E19"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(digitsText(decimalDigits(c.value)), c.digits);
  // No second rounding where the 18 digits end the shown text.
  EXPECT_EQ(realText(12345678901234567.25L, 2), "12345678901234567.20");
}

// glibc's printf converts long doubles exactly and rounds to nearest, so its
// %.17Le digits are an independent reference for the first step.
std::string referenceDigits(Extended magnitude) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17Le", toLongDouble(magnitude));
  std::string s;
  s += buffer[0];
  s.append(buffer + 2, 17);
  // The text is one digit, the point, 17 digits and the e at index 19, so the exponent's sign is
  // at index 20. This holds only for a magnitude without a minus sign.
  return s + " E" + std::to_string(std::atoi(buffer + 20));
}

// A positive normal value with a random significand and a binary exponent in the range.
Extended randomNormal(std::mt19937_64& random, int minBinaryExponent, int maxBinaryExponent) {
  // The top bit is the integer bit. Were it clear, the value would be an unnormal, which
  // decimalDigits answers with all zeros.
  uint64_t significand = random() | (uint64_t{1} << 63);
  std::uniform_int_distribution<int> exponent(minBinaryExponent, maxBinaryExponent);
  return fromBits<Extended>({significand, static_cast<uint16_t>(exponent(random) + exponentBias)});
}

TEST(DecimalDigitsTest, MatchesCorrectlyRoundedReferenceOverTheWholeRange) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 400; ++i) {
    // numeric_limits states its exponents for a significand in [0.5, 1), while randomNormal takes
    // one in [1, 2), hence the - 1 at both ends.
    Extended x = randomNormal(random, limits::min_exponent - 1, limits::max_exponent - 1);
    ASSERT_EQ(digitsText(decimalDigits(x)), referenceDigits(x)) << i;
  }
  // This narrower range surrounds both places where formatReal changes its method: 2^-66 below,
  // and 10^36, a little under 2^120, above.
  for (int i = 0; i < 5000; ++i) {
    Extended x = randomNormal(random, -80, 130);
    ASSERT_EQ(digitsText(decimalDigits(x)), referenceDigits(x)) << i;
  }
  for (Extended x :
       {limits::min(), limits::max(), Extended(1), Extended(10), Extended(0.1L), Extended(1e18L), Extended(1e-18L)}) {
    EXPECT_EQ(digitsText(decimalDigits(x)), referenceDigits(x));
    // decimalDigits masks the sign off, so the reference of the positive value serves for both.
    EXPECT_EQ(digitsText(decimalDigits(-x)), referenceDigits(x));
  }
}

// Where the 18 digits are not exactly halfway at the last digit shown, the
// two-step rounding agrees with one rounding of the exact value, which
// printf's %Lf gives.
TEST(FormatRealTest, MatchesOneRoundingAwayFromHalfway) {
  std::mt19937_64 random(7);
  int compared = 0;
  for (int i = 0; i < 20000; ++i) {
    Extended x = randomNormal(random, -75, 55);
    if (random() & 1) x = -x;
    DecimalDigits d = decimalDigits(x);
    if (d.exponent > 16) continue;
    // Keeps kept at 17 or less, so digit[kept] below stays inside the 18 digits: exponent 16
    // allows no decimals and gives kept 17.
    int maxDecimals = std::min(18, 16 - d.exponent);
    int decimals = static_cast<int>(random() % (maxDecimals + 1));
    int kept = decimals + d.exponent + 1;
    if (kept >= 0) {
      // An example is 0.5 without decimals: formatReal gives 1, while printf rounds the exact tie
      // to the even 0. When kept is negative the value is far below half of the last place, and
      // both show zeros.
      bool halfway = d.digit[kept] == 5;
      for (int j = kept + 1; j < 18 && halfway; ++j) halfway = d.digit[j] == 0;
      if (halfway) continue;
    }
    char reference[80];
    std::snprintf(reference, sizeof reference, "%.*Lf", decimals, toLongDouble(x));
    ASSERT_EQ(realText(x, decimals), reference) << i;
    ++compared;
  }
  // Guards against the halfway skip growing until the loop hardly compares anything.
  EXPECT_GT(compared, 15000);
}

// The text is a std::string rather than a pointer so that a case can hold a zero byte, which must
// count as a faulty character and not as the end.
struct ParseCase {
  std::string text;
  int32_t value;
  int errorPosition;
};

void expectParses(const ParseCase* begin, const ParseCase* end) {
  for (const ParseCase* c = begin; c != end; ++c) {
    ParsedInteger r = parseInteger(c->text);
    EXPECT_EQ(r.errorPosition, c->errorPosition) << '"' << c->text << '"';
    EXPECT_EQ(r.value, c->value) << '"' << c->text << '"';
  }
}

// Only leading blanks are skipped, so the blank after 12 is a fault at position 3. The plain 12
// takes the short path for one or two digits; the other rows go through the full walk.
TEST(ParseIntegerTest, Decimal) {
  const ParseCase cases[] = {
      {"12", 12, 0},
      {" -7", -7, 0},
      {"   +42", 42, 0},
      {"-0", 0, 0},
      {"0000000000000000012", 12, 0},
      {"2147483647", 2147483647, 0},
      {"-2147483648", INT32_MIN, 0},
      {"12 ", 0, 3},
      {"1a", 0, 2},
      {"  1a", 0, 4},
      {"--5", 0, 2},
      {"- 5", 0, 2},
      {"5$", 0, 2},
      {std::string("1\0", 2), 0, 2},
      {"\xb2", 0, 1},
  };
  expectParses(std::begin(cases), std::end(cases));
}

// A digit is accepted only while the value is below 268435456, so the 32-bit sum cannot wrap:
// 268435455 * 10 + 9 = 2684354559. That text therefore passes the loop and fails the final range
// check, at position 10 + 1.
TEST(ParseIntegerTest, DecimalRange) {
  const ParseCase cases[] = {
      // Past the 32-bit range: fails after the text.
      {"2147483648", 0, 11},
      {"-2147483649", 0, 12},
      {"2684354559", 0, 11},
      // A digit after a value of 268435456 or more fails at that digit.
      {"2684354560", 0, 10},
      {"99999999999", 0, 10},
      {"-99999999999", 0, 11},
      {"12345678901", 0, 11},
      {"123456789012", 0, 11},
  };
  expectParses(std::begin(cases), std::end(cases));
}

// A digit fails once the top four bits are in use: $100000000 holds 0x10000000 after eight digits,
// so the ninth, at position 10, is the fault. Leading zeros do not count toward this limit.
TEST(ParseIntegerTest, Hexadecimal) {
  const ParseCase cases[] = {
      {"$ff", 255, 0},
      {"$Ff", 255, 0},
      {"-$10", -16, 0},
      {"+$7FFFFFFF", 2147483647, 0},
      {"$FFFFFFFF", -1, 0},
      {"-$FFFFFFFF", 1, 0},
      {"$80000000", INT32_MIN, 0},
      {"-$80000000", INT32_MIN, 0},
      {"$000000000000FF", 255, 0},
      {"$100000000", 0, 10},
      {"$FFFFFFFF0", 0, 10},
      {"$fg", 0, 3},
      {"$ 5", 0, 2},
      {"$-5", 0, 2},
      {"$1 ", 0, 3},
  };
  expectParses(std::begin(cases), std::end(cases));
}

// When the text ends too early the position is one past its end, so even the empty text reports 1
// and not the 0 of success. A tab is not skipped as a blank.
TEST(ParseIntegerTest, NothingToConvert) {
  // clang-format off
  const ParseCase cases[] = {
      {"", 0, 1},       {" ", 0, 2},   {"   ", 0, 4}, {"+", 0, 2},
      {"-", 0, 2},      {"  -", 0, 4}, {"$", 0, 2},   {"-$", 0, 3},
      {"\t5", 0, 1},    {" \t5", 0, 2},
  };
  // clang-format on
  expectParses(std::begin(cases), std::end(cases));
}

// The 7 is character 255, so the 999 after it is cut off and cannot cause overflow. Of 300 blanks
// 255 remain, and the fault lies just after them.
TEST(ParseIntegerTest, LongTextsAreCutAt255) {
  const std::string blanks(254, ' ');
  const ParseCase cases[] = {
      {blanks + "7", 7, 0},
      {blanks + "7999", 7, 0},
      {blanks + "x", 0, 255},
      {std::string(300, ' '), 0, 256},
  };
  expectParses(std::begin(cases), std::end(cases));
}

// Arbitrary bytes, weighted toward the characters the rule looks at, never
// crash; a failure always has value 0 and a position within the text or just
// after it; a success agrees with an ordinary conversion of the same digits.
TEST(ParseIntegerTest, ArbitraryBytes) {
  std::mt19937_64 random(99);
  const std::string likely = " +-$0123456789abcdefABCDEFg\t";
  int successes = 0;
  for (int i = 0; i < 50000; ++i) {
    // Lengths stay at 255 or below, so nothing is cut and the library conversions below see the
    // same characters as parseInteger.
    std::string text(random() % 16 == 0 ? random() % 256 : random() % 14, '\0');
    for (char& c : text) {
      c = random() % 4 == 0 ? static_cast<char>(random() % 256) : likely[random() % likely.size()];
    }
    ParsedInteger r = parseInteger(text);
    ASSERT_GE(r.errorPosition, 0) << text;
    ASSERT_LE(r.errorPosition, static_cast<int>(text.size()) + 1) << text;
    if (r.errorPosition != 0) {
      ASSERT_EQ(r.value, 0) << text;
      continue;
    }
    ++successes;
    // A success has at least one digit, so a character other than a blank is always found.
    size_t start = text.find_first_not_of(' ');
    bool minus = text[start] == '-';
    if (text[start] == '+' || text[start] == '-') ++start;
    if (text[start] == '$') {
      uint32_t bits = static_cast<uint32_t>(std::strtoull(text.c_str() + start + 1, nullptr, 16));
      ASSERT_EQ(r.value, static_cast<int32_t>(minus ? 0u - bits : bits)) << text;
    } else {
      int64_t magnitude = std::strtoll(text.c_str() + start, nullptr, 10);
      ASSERT_EQ(r.value, minus ? -magnitude : magnitude) << text;
    }
  }
  // Ensures that the agreement checks after a success really ran, not just those for failures.
  EXPECT_GT(successes, 100);
}

// The limits are compared before truncation, against the first whole numbers outside the range:
// 2147483647.9 is still below 2147483648 and truncates to 2147483647. NaN needs its own test
// first, because it compares false with both limits.
TEST(TruncateToIntegerTest, TowardZeroAndSaturating) {
  const Extended inf = limits::infinity();
  struct Case {
    Extended x;
    int32_t value;
  } cases[] = {
      {2.9L, 2},
      {-2.9L, -2},
      {0.999L, 0},
      {-0.999L, 0},
      {-0.0L, 0},
      {2147483647.9L, 2147483647},
      {-2147483648.9L, INT32_MIN},
      {2147483648.0L, INT32_MAX},
      {-2147483649.0L, INT32_MIN},
      {1e300L, INT32_MAX},
      {-1e300L, INT32_MIN},
      {inf, INT32_MAX},
      {-inf, INT32_MIN},
      {limits::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(truncateToInteger(c.x), c.value) << toLongDouble(c.x);
}

}  // namespace
}  // namespace console
