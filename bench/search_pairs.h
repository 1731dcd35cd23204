// The pairs the ratio search is timed on, by every benchmark of it.
#pragma once

#include <cstdint>
#include <numeric>

namespace bench {

struct Pair {
  int32_t numerator, denominator;
};

// A numerator near 0.618 of the denominator, coprime to it.
inline Pair pairFor(int64_t denominator) {
  int64_t numerator = static_cast<int64_t>(static_cast<double>(denominator) * 0.6180339887);
  while (std::gcd(numerator, denominator) != 1) ++numerator;
  return {static_cast<int32_t>(numerator), static_cast<int32_t>(denominator)};
}

// Pairs with large common factors where rounding decides which multiple is
// exact: the fast search's costliest path.
inline constexpr Pair roundingDecidesPairs[] = {
    {1067289395, 2080078906}, {1067441728, 2055890730}, {8254697, 2104947735}};

}  // namespace bench
