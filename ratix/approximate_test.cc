#include "ratix/approximate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/numbers/number_text.h"

namespace ratix {
namespace {

template <class Real>
using SearchOf = void (*)(int32_t&, int32_t&, Real&);
using Search = SearchOf<Extended>;

template <class Real>
struct ResultOf {
  int32_t numerator;
  int32_t denominator;
  Real deviation;
};
using Result = ResultOf<Extended>;

template <class Real>
ResultOf<Real> run(SearchOf<Real> search, int32_t numerator, int32_t denominator) {
  ResultOf<Real> r{numerator, denominator, 12345};
  search(r.numerator, r.denominator, r.deviation);
  return r;
}

template <class Real>
bool sameBits(Real x, Real y) {
  const console::ExtendedBits a = console::bitsOf(x), b = console::bitsOf(y);
  return a.significand == b.significand && a.signExponent == b.signExponent;
}

std::string shown(Extended deviation) {
  char text[console::maxRealText];
  return std::string(text, console::formatReal(deviation, 6, text));
}

struct Case {
  int32_t numerator, denominator;
  int32_t expectedNumerator, expectedDenominator;
  const char* shownDeviation;
};

const Case cases[] = {
    {2, 4, 1, 2, "0.000000"},
    {4, 8, 1, 2, "0.000000"},  // 3/6 and 2/4 tie at error 0: the smallest denominator wins
    {5, 5, 1, 1, "0.000000"},
    {3, 7, 2, 5, "-7.142857"},
    {4, 7, 1, 2, "-14.285714"},  // 3/5 is nearer but above
    {2, 3, 1, 2, "-33.333333"},
    {2, 5, 1, 3, "-20.000000"},
    {9, 10, 8, 9, "-1.250000"},
    {113, 355, 7, 22, "-0.040241"},
    {7, 22, 6, 19, "-0.757576"},
    {18, 30, 6, 10, "0.000000"},   // the candidate at 5 computes just below 3
    {14, 26, 8, 15, "-0.961538"},  // the candidate at 13 computes as 6: 7/13 is never measured
    {600, 900, 2, 3, "0.000000"},
    {200, 600, 1, 3, "0.000000"},
    {1, 2, 1, 2, "0.000000"},  // numerator 1: no candidate at all
    {1, 3, 1, 3, "0.000000"},
    {1, 1000, 1, 1000, "0.000000"},
    {1, 1, 1, 1, "0.000000"},    // n starts at 0
    {-3, 7, 2, 5, "-7.142857"},  // magnitudes are taken
    {3, -7, 2, 5, "-7.142857"},
};

TEST(ApproximateRatio, KnownFractionsBothSearches) {
  const struct {
    const char* name;
    Search search;
  } searches[] = {{"scan", approximateRatioByScan}, {"fast", approximateRatio}};
  for (const auto& s : searches) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(s.name) + " " + std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
      const Result r = run<Extended>(s.search, c.numerator, c.denominator);
      EXPECT_EQ(r.numerator, c.expectedNumerator);
      EXPECT_EQ(r.denominator, c.expectedDenominator);
      EXPECT_EQ(shown(r.deviation), c.shownDeviation);
      if (static_cast<int64_t>(r.numerator) * c.denominator == static_cast<int64_t>(r.denominator) * c.numerator) {
        EXPECT_TRUE(sameBits(r.deviation, Extended(0))) << "equal fractions give a deviation of exactly +0";
      }
    }
  }
}

// Fast against the scan: terms and deviation bit for bit.
void expectSameAsScan(int32_t numerator, int32_t denominator, int& failures) {
  const Result scan = run<Extended>(approximateRatioByScan, numerator, denominator);
  const Result fast = run<Extended>(approximateRatio, numerator, denominator);
  if (scan.numerator == fast.numerator && scan.denominator == fast.denominator &&
      sameBits(scan.deviation, fast.deviation))
    return;
  if (++failures <= 10) {
    ADD_FAILURE() << numerator << "/" << denominator << ": scan " << scan.numerator << "/" << scan.denominator << " "
                  << shown(scan.deviation) << ", fast " << fast.numerator << "/" << fast.denominator << " "
                  << shown(fast.deviation);
  }
}

TEST(ApproximateRatioAgainstScan, EveryPairUpTo1000) {
  int failures = 0;
  for (int32_t b = 1; b <= 1000; ++b)
    for (int32_t a = 1; a <= b; ++a) expectSameAsScan(a, b, failures);
  EXPECT_EQ(failures, 0);
}

TEST(ApproximateRatioAgainstScan, RandomPairsUpToAMillion) {
  std::mt19937 random(20240611);  // raw draws only: the same pairs on every platform
  auto below = [&](uint32_t bound) { return static_cast<int32_t>(random() % bound); };
  int failures = 0;
  for (int i = 0; i < 300; ++i) {
    int32_t a, b;
    if (i % 2 == 0) {
      b = 2 + below(999999);
      a = 1 + below(b);
    } else {
      // A common factor: the multiples of b / g are where the computed
      // numerators can fall one short.
      const int32_t reducedB = 2 + below(i % 4 == 1 ? 30 : 3000);
      const int32_t reducedA = 1 + below(reducedB);
      const int32_t factor = 2 + below(1000000 / reducedB - 1);
      a = reducedA * factor;
      b = reducedB * factor;
    }
    expectSameAsScan(a, b, failures);
  }
  EXPECT_EQ(failures, 0);
}

// Pairs where rounding decides: the first multiple of b / g that computes its
// numerator exactly is far up (or, in the pairs with g = 2, there is none and
// the answer is a neighbour from below); with a = 1, the multiple b itself
// can compute to 0 and end the scan there.
TEST(ApproximateRatioAgainstScan, PairsWhereMultiplesFallShort) {
  const struct {
    int32_t numerator, denominator;
  } pairs[] = {
      {259164, 999396}, {492741, 984449}, {502095, 951456}, {506572, 969474}, {521823, 981925},
      {516951, 990216}, {129352, 997372}, {247656, 966344}, {491574, 979352}, {481448, 907982},
      {258232, 931626}, {1993, 956640},   {512, 963584},    {1024, 969728},   {1009, 969649},
  };
  int failures = 0;
  for (const auto& p : pairs) expectSameAsScan(p.numerator, p.denominator, failures);
  EXPECT_EQ(failures, 0);
}

// The scan takes seconds for each of these: one test each, so they can run side by side.
struct LargePair {
  int32_t numerator, denominator;
};

class ApproximateRatioNear2To31 : public testing::TestWithParam<LargePair> {};

TEST_P(ApproximateRatioNear2To31, SameAsScan) {
  int failures = 0;
  expectSameAsScan(GetParam().numerator, GetParam().denominator, failures);
  EXPECT_EQ(failures, 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Pairs, ApproximateRatioNear2To31,
    testing::Values(LargePair{1234567890, 2147483647},  // coprime
                    LargePair{1067289395, 2080078906},  // 235/458: many multiples short
                    LargePair{1067441728, 2055890730},  // g = 2: the multiple short
                    LargePair{8254697, 2104947735}),    // 1/255, g = 8254697
    [](const testing::TestParamInfo<LargePair>& info) {
      return std::to_string(info.param.numerator) + "_" + std::to_string(info.param.denominator);
    });
// clang-format on

#ifdef CONSOLE_X87_LONG_DOUBLE
// Both searches over the software type give the x87 unit's terms and
// deviations, whichever type Extended is here. (The whole suite runs over
// the software type in a build with SOFT_EXTENDED.)
TEST(ApproximateRatioSoftware, SameAsTheX87Unit) {
  int failures = 0;
  auto compare = [&](const char* name, SearchOf<console::SoftExtended> soft, SearchOf<long double> x87, int32_t a,
                     int32_t b) {
    const auto s = run<console::SoftExtended>(soft, a, b);
    const auto x = run<long double>(x87, a, b);
    if (s.numerator == x.numerator && s.denominator == x.denominator &&
        sameBits(s.deviation, console::SoftExtended(x.deviation)))
      return;
    if (++failures <= 10) ADD_FAILURE() << name << " " << a << "/" << b << ": " << s.numerator << "/" << s.denominator;
  };
  for (int32_t b = 1; b <= 300; ++b)
    for (int32_t a = 1; a <= b; ++a) compare("scan", approximateRatioByScan, approximateRatioByScan, a, b);
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    const int32_t b = 1 + static_cast<int32_t>(random() % 2147483647u);
    const int32_t a = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(b));
    compare("fast", approximateRatio, approximateRatio, a, b);
  }
  EXPECT_EQ(failures, 0);
}
#endif

}  // namespace
}  // namespace ratix
