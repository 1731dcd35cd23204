// The software extended type against the x87 unit, bit for bit, where the
// processor has one; and digests of its results and of the number texts
// that every processor must reproduce (recorded from the x87 unit).
#include "console/numbers/extended.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/numbers/number_text.h"

namespace console {
namespace {

constexpr uint64_t integerBit = uint64_t{1} << 63;

ExtendedBits bits(uint16_t signExponent, uint64_t significand) { return {significand, signExponent}; }

std::string hex(ExtendedBits b) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016" PRIX64, b.signExponent, b.significand);
  return text;
}

bool isNaNBits(ExtendedBits b) {
  return (b.signExponent & exponentMask) == exponentMask && b.significand != integerBit;
}

// NaN payloads are not part of the contract: every NaN is the same result.
bool sameResult(ExtendedBits x, ExtendedBits y) {
  if (isNaNBits(x) || isNaNBits(y)) return isNaNBits(x) && isNaNBits(y);
  return x.significand == y.significand && x.signExponent == y.signExponent;
}

// FNV-1a over results, with every NaN alike.
struct Digest {
  uint64_t value = 14695981039346656037u;
  void add(uint64_t word) {
    for (int i = 0; i < 8; ++i) {
      value ^= (word >> (8 * i)) & 0xFF;
      value *= 1099511628211u;
    }
  }
  void add(ExtendedBits b) {
    if (isNaNBits(b)) b = {uint64_t{3} << 62, exponentMask};
    add(b.significand);
    add(b.signExponent);
  }
  void add(const char* text, int length) {
    for (int i = 0; i < length; ++i) {
      value ^= static_cast<unsigned char>(text[i]);
      value *= 1099511628211u;
    }
  }
};

// Canonical 80-bit operands, drawn where rounding gets decided: significands
// with long runs of ones or zeros, few bits, or next to a power of two;
// exponents that put the two operands close together (cancellation, carries)
// or the result at the edges of the range (subnormals, overflow); and now and
// then a zero, an infinity or a NaN. Raw draws only, so that every processor
// draws the same operands.
class Operands {
 public:
  enum class Operation { add, subtract, multiply, divide };

  explicit Operands(uint64_t seed) : random_(seed) {}

  uint64_t below(uint64_t n) { return random_() % n; }
  int between(int low, int high) {
    return low + static_cast<int>(below(static_cast<uint64_t>(int64_t{high} - low + 1)));
  }

  uint64_t significand() {
    const uint64_t r = random_();
    switch (below(8)) {
      case 0:  // few significant bits: exact results and ties
        return (r | integerBit) & ~((uint64_t{1} << between(1, 63)) - 1);
      case 1:  // ones from the top down
        return ~uint64_t{0} << below(64);
      case 2:  // a power of two and a few low bits
        return integerBit | (r & ((uint64_t{1} << below(12)) - 1));
      case 3:  // just below the next power of two
        return ~uint64_t{0} - (r & ((uint64_t{1} << below(12)) - 1));
      default: return r | integerBit;
    }
  }

  // A finite value with that exponent, made subnormal (or zero) below 1.
  ExtendedBits withExponent(int exponent) {
    uint64_t s = significand();
    if (exponent > 32766) exponent = 32766;
    if (exponent < 1) {
      const int shift = 1 - exponent;
      s = shift >= 64 ? (random_() & 1) : s >> shift;
      exponent = 0;
    }
    const uint16_t sign = (random_() & 1) != 0 ? signMask : 0;
    return bits(static_cast<uint16_t>(sign | exponent), s);
  }

  ExtendedBits special() {
    const uint16_t sign = (random_() & 1) != 0 ? signMask : 0;
    switch (below(3)) {
      case 0: return bits(sign, 0);
      case 1: return bits(sign | exponentMask, integerBit);
      default: return bits(sign | exponentMask, integerBit | uint64_t{1} << 62 | (random_() >> 2));
    }
  }

  int firstExponent() {
    switch (below(8)) {
      case 0:
      case 1: return between(1, 32766);
      case 2: return between(-64, 80);  // subnormal or just above
      case 3: return between(32690, 32766);
      default: return between(exponentBias - 80, exponentBias + 80);
    }
  }

  // The second exponent, chosen so that the result lands in the normal
  // range, at its lower edge or at its upper edge.
  int secondExponent(Operation op, int first) {
    if (op == Operation::add || op == Operation::subtract)
      return below(4) == 0 ? firstExponent() : first + between(-70, 70);
    int target;
    switch (below(3)) {
      case 0: target = between(-70, 5); break;
      case 1: target = between(32740, 32770); break;
      default: target = between(exponentBias - 100, exponentBias + 100);
    }
    return op == Operation::multiply ? target - first + exponentBias : first - target + exponentBias;
  }

  std::pair<ExtendedBits, ExtendedBits> pair(Operation op) {
    const int first = firstExponent();
    ExtendedBits x = below(64) == 0 ? special() : withExponent(first);
    ExtendedBits y = below(64) == 0 ? special() : withExponent(secondExponent(op, first));
    return {x, y};
  }

 private:
  std::mt19937_64 random_;
};

// Values where rounding, carries and signs are decided; every pair of them
// is an operand pair.
std::vector<ExtendedBits> hardValues() {
  // clang-format off
  std::vector<ExtendedBits> v = {
      bits(0, 0),                             // +0
      bits(0, 1),                             // the smallest subnormal
      bits(0, 3),                             //
      bits(0, integerBit - 1),                // the largest subnormal
      bits(0, uint64_t{1} << 62),             // half the smallest normal
      bits(1, integerBit),                    // the smallest normal
      bits(1, integerBit | 1),                //
      bits(2, integerBit),                    //
      bits(exponentBias, integerBit),                // 1
      bits(exponentBias, integerBit | 1),            // 1 + ulp
      bits(16382, ~uint64_t{0}),              // 1 - ulp / 2
      bits(exponentBias - 64, integerBit),           // 2^-64, half an ulp of 1
      bits(exponentBias - 65, integerBit),           // 2^-65
      bits(exponentBias - 65, uint64_t{3} << 62),    // 3 * 2^-66
      bits(exponentBias - 64, integerBit | 1),       // just above half an ulp of 1
      bits(exponentBias, uint64_t{3} << 62),         // 1.5
      bits(16384, integerBit),                // 2
      bits(16384, uint64_t{3} << 62),         // 3
      bits(exponentBias + 13, 0x9C40000000000000u),  // 10000
      bits(exponentBias + 6, 0xC800000000000000u),   // 100
      bits(16381, 0xAAAAAAAAAAAAAAABu),       // 1/3
      bits(16382, 0xAAAAAAAAAAAAAAABu),       // 2/3
      bits(exponentBias + 63, ~uint64_t{0}),         // 2^64 - 1
      bits(exponentBias + 63, integerBit),           // 2^63
      bits(exponentBias + 30, integerBit | (uint64_t{1} << 32)),  // 2^31 + 1
      bits(exponentBias + 31, integerBit),                        // 2^32
      bits(exponentBias, 0xFFFFFFFF00000000u),                    // below 2 with a short significand
      bits(32766, ~uint64_t{0}),                           // the largest finite
      bits(32766, integerBit),                             //
      bits(32765, ~uint64_t{0}),                           //
      bits(exponentMask, integerBit),                            // infinity
      bits(exponentMask, uint64_t{3} << 62),                     // NaN
  };
  // clang-format on
  const size_t count = v.size();
  for (size_t i = 0; i < count; ++i) {
    if ((v[i].signExponent & exponentMask) == exponentMask && v[i].significand != integerBit) continue;
    ExtendedBits negative = v[i];
    negative.signExponent |= signMask;
    v.push_back(negative);
  }
  return v;
}

using Operation = Operands::Operation;

template <class Real>
Real apply(Operation op, Real x, Real y) {
  switch (op) {
    case Operation::add: return x + y;
    case Operation::subtract: return x - y;
    case Operation::multiply: return x * y;
    default: return x / y;
  }
}

#ifdef CONSOLE_X87_LONG_DOUBLE
constexpr bool haveX87 = true;
#else
constexpr bool haveX87 = false;
#endif

// Random pairs per operation for the comparison with the x87 unit; more with
// EXTENDED_TEST_PAIRS in the environment.
int64_t differentialPairs() {
  const char* text = std::getenv("EXTENDED_TEST_PAIRS");
  return text != nullptr ? std::atoll(text) : 2000000;
}

// The first pairs of the stream and all pairs of hard values: their results
// go into the digest, on every processor.
constexpr int64_t digestPairs = 100000;

struct OperationCase {
  const char* testName;
  const char* name;
  Operation op;
  uint64_t digest;  // of the x87 unit's results
};

void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.testName; }

class SoftExtendedOperation : public testing::TestWithParam<OperationCase> {};

TEST_P(SoftExtendedOperation, SameResultsAsTheX87Unit) {
  const OperationCase& c = GetParam();
  Digest digest;
  int failures = 0;
  auto check = [&](ExtendedBits x, ExtendedBits y, bool digested) {
    const ExtendedBits soft = bitsOf(apply(c.op, fromBits<SoftExtended>(x), fromBits<SoftExtended>(y)));
#ifdef CONSOLE_X87_LONG_DOUBLE
    const ExtendedBits x87 = bitsOf(apply(c.op, fromBits<long double>(x), fromBits<long double>(y)));
    if (!sameResult(soft, x87) && ++failures <= 10)
      ADD_FAILURE() << hex(x) << " " << c.name << " " << hex(y) << ": " << hex(soft) << ", the x87 unit " << hex(x87);
    if (digested) digest.add(x87);
#else
    if (digested) digest.add(soft);
#endif
  };

  const std::vector<ExtendedBits> hard = hardValues();
  for (ExtendedBits x : hard)
    for (ExtendedBits y : hard) check(x, y, true);
  Operands operands(20240611 + static_cast<int>(c.op));
  const int64_t pairs = haveX87 ? differentialPairs() : digestPairs;
  for (int64_t i = 0; i < std::max(pairs, digestPairs); ++i) {
    const auto [x, y] = operands.pair(c.op);
    check(x, y, i < digestPairs);
  }
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(digest.value, c.digest) << "0x" << std::hex << digest.value;
}

INSTANTIATE_TEST_SUITE_P(Operations, SoftExtendedOperation,
                         testing::Values(OperationCase{"Add", "+", Operation::add, 0xc61ad2050d6a86c2u},
                                         OperationCase{"Subtract", "-", Operation::subtract, 0xf1eff917f6f58d8du},
                                         OperationCase{"Multiply", "*", Operation::multiply, 0xc04a5c43cf132673u},
                                         OperationCase{"Divide", "/", Operation::divide, 0x857b6b535f7148dfu}),
                         [](const testing::TestParamInfo<OperationCase>& info) { return info.param.testName; });

// Comparisons, negation and magnitude over the same kinds of operands.
TEST(SoftExtendedTest, ComparisonsNegationAndMagnitudeAsTheX87Unit) {
  Digest digest;
  int failures = 0;
  auto check = [&](ExtendedBits x, ExtendedBits y) {
    const SoftExtended a = fromBits<SoftExtended>(x), b = fromBits<SoftExtended>(y);
    const unsigned soft = (a == b) | (a != b) << 1 | (a < b) << 2 | (a <= b) << 3 | (a > b) << 4 | (a >= b) << 5;
    digest.add(soft);
    digest.add(bitsOf(-a));
    digest.add(bitsOf(absolute(a)));
#ifdef CONSOLE_X87_LONG_DOUBLE
    const long double c = fromBits<long double>(x), d = fromBits<long double>(y);
    const unsigned x87 = (c == d) | (c != d) << 1 | (c < d) << 2 | (c <= d) << 3 | (c > d) << 4 | (c >= d) << 5;
    const bool same =
        soft == x87 && sameResult(bitsOf(-a), bitsOf(-c)) && sameResult(bitsOf(absolute(a)), bitsOf(absolute(c)));
    if (!same && ++failures <= 10)
      ADD_FAILURE() << hex(x) << " and " << hex(y) << ": comparisons " << soft << ", the x87 unit " << x87;
#endif
  };
  const std::vector<ExtendedBits> hard = hardValues();
  for (ExtendedBits x : hard)
    for (ExtendedBits y : hard) check(x, y);
  Operands operands(7);
  for (int i = 0; i < 200000; ++i) {
    const auto [x, y] = operands.pair(Operation::subtract);
    check(x, y);
    check(x, x);
  }
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(digest.value, 0x4429a6113885e55fu) << "0x" << std::hex << digest.value;
}

// From integers (exact), from doubles (exact), and toward zero to integers.
TEST(SoftExtendedTest, ConversionsAsTheX87Unit) {
  Digest digest;
  int failures = 0;
  [[maybe_unused]] auto report = [&](const std::string& what, ExtendedBits soft, ExtendedBits x87) {
    if (!sameResult(soft, x87) && ++failures <= 10)
      ADD_FAILURE() << what << ": " << hex(soft) << ", the x87 unit " << hex(x87);
  };
  std::mt19937_64 random(11);
  std::vector<int64_t> integers = {0,
                                   1,
                                   -1,
                                   2,
                                   3,
                                   10000,
                                   INT32_MAX,
                                   INT32_MIN,
                                   INT32_MIN + 1,
                                   INT64_MAX,
                                   INT64_MIN,
                                   INT64_MIN + 1,
                                   int64_t{1} << 62,
                                   (int64_t{1} << 53) + 1};
  for (int i = 0; i < 100000; ++i) integers.push_back(static_cast<int64_t>(random()) >> (random() % 64));
  for (int64_t v : integers) {
    const int32_t narrow = static_cast<int32_t>(v);
    const uint64_t unsignedValue = static_cast<uint64_t>(v);
    digest.add(bitsOf(SoftExtended(narrow)));
    digest.add(bitsOf(SoftExtended(v)));
    digest.add(bitsOf(SoftExtended(unsignedValue)));
#ifdef CONSOLE_X87_LONG_DOUBLE
    report("int32 " + std::to_string(narrow), bitsOf(SoftExtended(narrow)), bitsOf(static_cast<long double>(narrow)));
    report("int64 " + std::to_string(v), bitsOf(SoftExtended(v)), bitsOf(static_cast<long double>(v)));
    report("uint64 " + std::to_string(unsignedValue), bitsOf(SoftExtended(unsignedValue)),
           bitsOf(static_cast<long double>(unsignedValue)));
#endif
  }

  std::vector<double> doubles = {0.0, -0.0, 1.0, 0.1, -2.5, 1e300, 4.9e-324, -2.2e-308, 2.2250738585072014e-308};
  for (int i = 0; i < 100000; ++i) {
    uint64_t pattern = random();
    if (i % 8 == 0) pattern &= 0x800FFFFFFFFFFFFFu;   // subnormal doubles
    if (i % 64 == 1) pattern |= 0x7FF0000000000000u;  // infinities and NaN
    doubles.push_back(bit_cast<double>(pattern));
  }
  for (double d : doubles) {
    digest.add(bitsOf(SoftExtended(d)));
#ifdef CONSOLE_X87_LONG_DOUBLE
    char text[32];
    std::snprintf(text, sizeof text, "double %a", d);
    report(text, bitsOf(SoftExtended(d)), bitsOf(static_cast<long double>(d)));
#endif
  }

  // Toward zero below 2^63 in magnitude: values near integers, halves,
  // below 1 and at the limit.
  Operands operands(12);
  for (int i = 0; i < 200000; ++i) {
    ExtendedBits b = operands.withExponent(operands.between(exponentBias - 3, exponentBias + 62));
    if (i % 4 == 0) b = operands.withExponent(operands.between(0, exponentBias + 62));
    const int64_t soft = truncateToInt64(fromBits<SoftExtended>(b));
    digest.add(static_cast<uint64_t>(soft));
#ifdef CONSOLE_X87_LONG_DOUBLE
    const int64_t x87 = static_cast<int64_t>(fromBits<long double>(b));
    if (soft != x87 && ++failures <= 10)
      ADD_FAILURE() << "toward zero " << hex(b) << ": " << soft << ", the x87 unit " << x87;
#endif
  }
  EXPECT_EQ(truncateToInt64(fromBits<SoftExtended>(bits(exponentBias + 63, integerBit))), INT64_MIN);
  EXPECT_EQ(truncateToInt64(fromBits<SoftExtended>(bits(0xC000 + 63 - 1, integerBit))), INT64_MIN);
  EXPECT_EQ(truncateToInt64(std::numeric_limits<SoftExtended>::quiet_NaN()), INT64_MIN);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(digest.value, 0x8d9f0866f234313cu) << "0x" << std::hex << digest.value;
}

// long double holds every extended value where it is the x87 format or
// binary128, and a value that long double holds exactly comes back.
TEST(SoftExtendedTest, ToLongDoubleAndBack) {
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "long double is narrower here";
  Operands operands(13);
  for (int i = 0; i < 100000; ++i) {
    const ExtendedBits b = i % 32 == 0 ? operands.special() : operands.withExponent(operands.firstExponent());
    const ExtendedBits back = bitsOf(SoftExtended(toLongDouble(fromBits<SoftExtended>(b))));
    ASSERT_TRUE(sameResult(back, b)) << hex(b) << " came back as " << hex(back);
  }
}

// The number texts of random 80-bit values, as the x87 build writes them.
TEST(NumberTextsTest, SameOnEveryProcessor) {
  Digest digest;
  Operands operands(14);
  char text[maxRealText];
  for (int i = 0; i < 20000; ++i) {
    ExtendedBits b = operands.withExponent(i % 16 == 0 ? operands.between(0, 32766)
                                                       : operands.between(exponentBias - 70, exponentBias + 70));
    if (i % 128 == 0) b = operands.special();
    const Extended x = fromBits<Extended>(b);
    const int decimals = static_cast<int>(operands.below(20));
    digest.add(text, formatReal(x, decimals, text));
    const DecimalDigits d = decimalDigits(x);
    digest.add(text, 0);
    for (uint8_t digit : d.digit) digest.add(digit);
    digest.add(static_cast<uint64_t>(d.exponent));
    digest.add(static_cast<uint64_t>(truncateToInteger(x)));
  }
  EXPECT_EQ(digest.value, 0xdb23fc21bd175f51u) << "0x" << std::hex << digest.value;
}

}  // namespace
}  // namespace console
