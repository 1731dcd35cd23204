#include "console/numbers/wide_integer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace console {
namespace {

// Operands that reach the corrections of the long division and the carries
// of the product: halves of all ones, a lone top bit, low words that are
// almost 2^32, and random values of every length.
std::vector<uint64_t> edgeValues() {
  std::vector<uint64_t> v = {1,
                             2,
                             3,
                             0xFFFFFFFFu,
                             0x100000000u,
                             0x100000001u,
                             0x7FFFFFFFFFFFFFFFu,
                             0x8000000000000000u,
                             0x8000000000000001u,
                             0x80000000FFFFFFFFu,
                             0xFFFFFFFF00000000u,
                             0xFFFFFFFF00000001u,
                             0xFFFFFFFFFFFFFFFEu,
                             0xFFFFFFFFFFFFFFFFu};
  std::mt19937_64 random(5);
  for (int i = 0; i < 200; ++i) v.push_back(random() >> (random() % 64) | 1);
  return v;
}

TEST(WideIntegerTest, PortableProductMatchesTheCompilersAndTheQuotients) {
  std::mt19937_64 random(3);
  std::vector<uint64_t> values = edgeValues();
  for (uint64_t x : values) {
    for (uint64_t y : values) {
      const WideInteger p = multiplyWidePortable(x, y);
      const WideInteger native = multiplyWide(x, y);
      ASSERT_TRUE(p.high == native.high && p.low == native.low) << x << " * " << y;
      // Division undoes the product: (x * y + r) / y = x remainder r.
      const uint64_t r = random() % y;
      const uint64_t low = p.low + r;
      const uint64_t high = p.high + (low < r ? 1 : 0);
      const WideQuotient q = divideWidePortable(high, low, y);
      ASSERT_EQ(q.quotient, x) << high << ":" << low << " / " << y;
      ASSERT_EQ(q.remainder, r) << high << ":" << low << " / " << y;
    }
  }
}

TEST(WideIntegerTest, PortableQuotientMatchesTheDivideInstruction) {
  std::mt19937_64 random(4);
  std::vector<uint64_t> values = edgeValues();
  for (uint64_t divisor : values) {
    for (uint64_t other : values) {
      // Every dividend with a high word below the divisor, from the largest down.
      for (uint64_t high : {divisor - 1, other % divisor, uint64_t{0}}) {
        for (uint64_t low : {other, ~other, random(), uint64_t{0}}) {
          const WideQuotient portable = divideWidePortable(high, low, divisor);
          const WideQuotient native = divideWide(high, low, divisor);
          ASSERT_EQ(portable.quotient, native.quotient) << high << ":" << low << " / " << divisor;
          ASSERT_EQ(portable.remainder, native.remainder) << high << ":" << low << " / " << divisor;
          // And the defining identity, in case both are the portable path.
          const WideInteger back = multiplyWidePortable(portable.quotient, divisor);
          const uint64_t backLow = back.low + portable.remainder;
          ASSERT_EQ(backLow, low);
          ASSERT_EQ(back.high + (backLow < back.low ? 1 : 0), high);
          ASSERT_LT(portable.remainder, divisor);
        }
      }
    }
  }
}

}  // namespace
}  // namespace console
