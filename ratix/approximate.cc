#include "ratix/approximate.h"

#include <bit>
#include <numeric>

namespace ratix {

namespace {

// Two's complement 32-bit arithmetic without overflow checks, also for terms
// outside the search's domain.
int32_t wrappingSubtract(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y));
}

int32_t magnitude(int32_t term) { return term < 0 ? wrappingSubtract(0, term) : term; }

// Toward zero, as console::truncateToInteger, for the values that occur:
// for 32-bit terms they lie in [-2^31, 2^31), so its clamping never applies.
template <class Real>
[[gnu::always_inline]] inline int64_t truncateByConversion(Real x) {
  return console::truncateToInt64(x);
}

#ifdef CONSOLE_X87_LONG_DOUBLE
// The cost of a scan candidate is mostly this truncation. A plain conversion
// of a long double is one fisttp with SSE3; without it the compiler changes
// the x87 control word around each fistp, so that build rounds instead:
// adding 3 * 2^62 leaves an ulp of 1, the sum's significand is 3 * 2^62 plus
// x rounded to nearest, and one step corrects that toward zero.
[[gnu::always_inline]] inline int64_t truncateByRounding(long double x) {
  constexpr long double shift = 0x3p62L;
  const long double shifted = x + shift;
  int64_t nearest = static_cast<int64_t>(console::bitsOf(shifted).significand - 0xC000000000000000u);
  const long double rounded = shifted - shift;
  nearest -= static_cast<int64_t>((x >= 0) & (rounded > x));
  nearest += static_cast<int64_t>((x < 0) & (rounded < x));
  return nearest;
}
#endif

// m for n: A - (B - n) * t, each operation rounded, then truncated.
template <class Real, int64_t (*truncate)(Real)>
[[gnu::always_inline]] inline int32_t candidateNumerator(int32_t a, int32_t b, int32_t n, Real t) {
  const Real product = Real(wrappingSubtract(b, n)) * t;
  const Real difference = Real(a) - product;
  return static_cast<int32_t>(truncate(difference));
}

template <class Real>
void setDeviation(int32_t numerator, int32_t denominator, Real t, Real& deviation) {
  const Real q = Real(numerator) / Real(denominator);
  const Real r = t / q;
  const Real s = Real(1) - r;
  deviation = s * Real(100);
}

// The fast search rests on these facts, for 1 <= A <= B < 2^31, g = gcd(A, B),
// a = A / g, b = B / g, N = B - 1.
//
// (1) Candidate numerators. |t - A/B| <= 2^-65, so (B - n) * t is within
// 2^-34 of its exact value before and 2^-33 after rounding, and the
// difference from A within 2^-33 + 2^-34 < 2^-32 of n * A / B. Unless b
// divides n, n * A / B is at least 1/B > 2^-31 away from an integer, so the
// candidate numerator is exactly floor(n * a / b). At n = j * b it is j * a
// or, when the computed value falls just below, j * a - 1.
//
// (2) Errors. Equal fractions give the same q and so the same error. Unequal
// candidates, both at or below A / B, differ by at least 1 / (n * n') > 2^-62,
// while rounding moves q and then t - q by at most 2^-65 each (t is the same
// for all): the computed errors keep the order of the exact ones, and a
// candidate equal to A / B has error exactly 0. So the scan returns the
// largest candidate value, at the smallest denominator that gives it.
//
// (3) Where the scan stops. Below ceil(b / a) every numerator is 0; from there
// up only n = b with a = 1 can compute to 0. Every denominator the search below
// returns lies at or above that stop, so it is measured.
//
// So: if some multiple j * b < B computes its numerator as j * a, the smallest
// such j gives the answer, j * a over j * b, not reduced. Otherwise the answer is the left
// neighbour P / Q of a / b among the fractions with denominators up to N: no
// candidate exceeds it, and the only other denominators reaching its value are
// multiples of Q (a multiple j * b whose numerator fell to j * a - 1 has
// (j * a - 1) / (j * b) = P / Q only for j = Q). P = 0 (A = 1): no candidate.

int64_t bitLength(uint64_t x) { return std::bit_width(x); }

// The value of a finite positive extended as significand * 2^-scale.
struct ExactValue {
  uint64_t significand;
  int scale;
};

template <class Real>
ExactValue exactValue(Real x) {
  const console::ExtendedBits bits = console::bitsOf(x);
  return {bits.significand, console::exponentBias + 63 - (bits.signExponent & console::exponentMask)};
}

// The smallest j in 1 .. g - 1 whose multiple j * b computes its numerator
// as exactly j * a; 0 if none does. Let i = g - j, so the product is
// i * b * t = i * a * (1 + delta), delta the relative rounding error of t.
//
// delta <= 0: the product rounds to at most i * a, the difference from A to at
// least j * a: every multiple is exact, j = 1.
//
// delta > 0: i * a * delta < ulp(i * a), so the product rounds to i * a or to
// the next value up, i * a + ulp(i * a).
//   Exact product: when i * a * delta <= ulp(i * a) / 2 (a tie goes to the
//   even i * a). Then the difference is j * a. For each binade of i * a that
//   bounds i from above; the largest such i gives the smallest j.
//   Product one ulp high: the difference j * a - ulp(i * a) rounds back up to
//   j * a only when that ulp is at most half the spacing of the values just
//   below j * a: when the binade of j * a is above that of i * a, by two if
//   j * a is a power of two. This holds from some j upward.
template <class Real>
int64_t firstExactMultiple(int64_t a, int64_t b, int64_t g, Real t) {
  if (g < 2) return 0;
  const ExactValue tv = exactValue(t);
  // b * t - a = excess / 2^scale, |excess| <= b / 2. Both terms reach
  // 2^125, but their difference is small: modulo 2^64 is exact enough.
  // The scale is at least 63 (t <= 1).
  const uint64_t aShifted = tv.scale >= 64 ? 0 : static_cast<uint64_t>(a) << tv.scale;
  const int64_t excess = static_cast<int64_t>(static_cast<uint64_t>(b) * tv.significand - aShifted);
  if (excess <= 0) return 1;
  const int64_t d = excess;

  int64_t best = 0;  // 0: none found yet

  // Exact products, from the top binade of i * a down. i * a < 2^31.
  for (int64_t e = bitLength(static_cast<uint64_t>((g - 1) * a)) - 1; e >= 0; --e) {
    // i * a * delta = i * d / 2^scale <= 2^(e - 64)  <=>  i * d <= 2^(scale + e - 64)
    const int64_t w = tv.scale + e - 64;
    if (w < 0) break;  // lower binades have smaller w
    const int64_t lo = ((int64_t{1} << e) + a - 1) / a;
    int64_t hi = ((int64_t{1} << (e + 1)) - 1) / a;
    if (hi > g - 1) hi = g - 1;
    const int64_t cap = w >= 62 ? hi : (int64_t{1} << w) / d;
    if (hi > cap) hi = cap;
    if (lo <= hi) {
      best = g - hi;
      break;
    }
  }

  // Product one ulp high, rounded back: monotone in j, so bisect.
  auto roundsBack = [&](int64_t j) {
    const uint64_t upper = static_cast<uint64_t>(j * a);
    const int64_t lowerBinade = bitLength(static_cast<uint64_t>((g - j) * a)) - 1;
    const int64_t upperBinade = bitLength(upper) - 1;
    return lowerBinade <= upperBinade - (std::has_single_bit(upper) ? 2 : 1);
  };
  if (roundsBack(g - 1)) {
    int64_t lo = 1, hi = g - 1;  // roundsBack(hi) holds
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (roundsBack(mid))
        hi = mid;
      else
        lo = mid + 1;
    }
    if (best == 0 || lo < best) best = lo;
  }
  return best;
}

// x with a * x = 1 modulo b, in 1 .. b - 1, for coprime a and b >= 2.
int64_t inverseModulo(int64_t a, int64_t b) {
  int64_t r0 = b, r1 = a % b, s0 = 0, s1 = 1;
  while (r1 != 0) {
    const int64_t q = r0 / r1;
    const int64_t r2 = r0 - q * r1;
    r0 = r1;
    r1 = r2;
    const int64_t s2 = s0 - q * s1;
    s0 = s1;
    s1 = s2;
  }
  return s0 < 0 ? s0 + b : s0;
}

template <class Real, int64_t (*truncate)(Real)>
[[gnu::always_inline]] inline void scan(int32_t& numerator, int32_t& denominator, Real& deviation) {
  Real best = 10000;
  const int32_t a = magnitude(numerator);
  const int32_t b = magnitude(denominator);
  const Real t = Real(a) / Real(b);
  int32_t n = wrappingSubtract(b, 1);
  int32_t m = candidateNumerator<Real, truncate>(a, b, n, t);
  while (n >= 1 && m >= 1) {
    const Real q = Real(m) / Real(n);
    const Real difference = t - q;
    const Real error = console::absolute(difference);
    if (error <= best) {
      best = error;
      numerator = m;
      denominator = n;
    }
    n = wrappingSubtract(n, 1);
    m = candidateNumerator<Real, truncate>(a, b, n, t);
  }
  setDeviation(numerator, denominator, t, deviation);
}

#ifdef CONSOLE_X87_LONG_DOUBLE
__attribute__((target("sse3"))) void scanWithFisttp(int32_t& numerator, int32_t& denominator, long double& deviation) {
  scan<long double, truncateByConversion<long double>>(numerator, denominator, deviation);
}

void scanWithoutFisttp(int32_t& numerator, int32_t& denominator, long double& deviation) {
  scan<long double, truncateByRounding>(numerator, denominator, deviation);
}
#endif

template <class Real>
void fastSearch(int32_t& numerator, int32_t& denominator, Real& deviation) {
  const int32_t termA = magnitude(numerator);
  const int32_t termB = magnitude(denominator);
  if (termA < 1 || termB < 1 || termA > termB) {
    // Outside the calculator's domain: the defined search decides.
    approximateRatioByScan(numerator, denominator, deviation);
    return;
  }
  const Real t = Real(termA) / Real(termB);
  if (termB >= 2) {  // a denominator of 1 leaves no candidate
    const int64_t g = std::gcd(termA, termB);
    const int64_t a = termA / g;
    const int64_t b = termB / g;
    if (const int64_t j = firstExactMultiple(a, b, g, t); j != 0) {
      numerator = static_cast<int32_t>(j * a);
      denominator = static_cast<int32_t>(j * b);
    } else if (b >= 2) {
      // Left neighbour of a / b with denominators up to g * b - 1: p0 / q0,
      // the one with a denominator below b, plus g - 1 times a over b
      // (a * q - b * p stays 1).
      const int64_t q0 = inverseModulo(a, b);
      const int64_t p0 = (a * q0 - 1) / b;
      const int64_t p = p0 + (g - 1) * a;
      const int64_t q = q0 + (g - 1) * b;
      if (p >= 1) {  // else a numerator of 1: not a single candidate
        numerator = static_cast<int32_t>(p);
        denominator = static_cast<int32_t>(q);
      }
    }
  }
  setDeviation(numerator, denominator, t, deviation);
}

}  // namespace

void approximateRatioByScan(int32_t& numerator, int32_t& denominator, console::SoftExtended& deviation) {
  scan<console::SoftExtended, truncateByConversion<console::SoftExtended>>(numerator, denominator, deviation);
}

void approximateRatio(int32_t& numerator, int32_t& denominator, console::SoftExtended& deviation) {
  fastSearch(numerator, denominator, deviation);
}

#ifdef CONSOLE_X87_LONG_DOUBLE
void approximateRatioByScan(int32_t& numerator, int32_t& denominator, long double& deviation) {
  if (__builtin_cpu_supports("sse3"))
    scanWithFisttp(numerator, denominator, deviation);
  else
    scanWithoutFisttp(numerator, denominator, deviation);
}

void approximateRatio(int32_t& numerator, int32_t& denominator, long double& deviation) {
  fastSearch(numerator, denominator, deviation);
}
#endif

}  // namespace ratix
