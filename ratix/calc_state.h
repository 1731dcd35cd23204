// The calculator's state: one record, alive from start-up to exit, that the
// loop hands to the entry screen and the result panel, and through which they
// pass the working fraction on.
#pragma once

#include <cstdint>

#include "console/numbers/extended.h"

namespace ratix {

using console::Extended;

struct CalcState {
  // The working fraction as magnitudes, Zähler side over Nenner side (only
  // the loop holds it inverted, around the search).
  int32_t numerator = 0;
  int32_t denominator = 0;
  // The differences of the last fresh entry; the only source of the signs
  // on the screen.
  int32_t signedNumeratorDiff = 0;
  int32_t signedDenominatorDiff = 0;
  // Percent deviation of the last approximation from the fraction it replaced.
  Extended deviation = 0;
  // Deviations of the approximations taken over since the last fresh entry.
  Extended accumulatedDeviation = 0;
  // The measured fraction of the last fresh entry, kept on screen while
  // approximations are taken over.
  int32_t shownNumerator = 0;
  int32_t shownDenominator = 0;
  bool finished = false;  // the entry was empty, unconvertible or zero
  bool adopted = false;   // the last panel was closed with a scan key
};

// A term negated in 32-bit two's complement, as the screen shows it.
inline int32_t negated(int32_t term) { return static_cast<int32_t>(0u - static_cast<uint32_t>(term)); }

// A magnitude with the sign of the difference it stands for.
inline int32_t withSignOf(int32_t difference, int32_t term) { return difference < 0 ? negated(term) : term; }

// The decimal value of a fraction of magnitudes, negative exactly when the
// measured differences of state have opposite signs.
inline Extended signedValue(const CalcState& state, int32_t numerator, int32_t denominator) {
  const Extended measured = Extended(state.signedNumeratorDiff) / Extended(state.signedDenominatorDiff);
  if (measured < 0) numerator = negated(numerator);
  return Extended(numerator) / Extended(denominator);
}

}  // namespace ratix
