// The instruction and measurement entry screen of the calculator.
#pragma once

#include <cstdint>

#include "ratix/calc_state.h"

namespace ratix {

// The difference of a pair of readings, first - second, or 0 (which ends the
// entry) when its magnitude does not fit in 31 bits.
int32_t pairDifference(int32_t first, int32_t second);

// Clears the screen in light cyan on black and draws the instructions.
void showInstructions();

// One entry screen. Fresh (state.adopted false): reads the four readings and
// leaves the magnitudes of the two differences in state.numerator and
// state.denominator, their signs and the measured fraction in the other
// fields. Adopted: reads nothing and shows the measured fraction and
// numerator/denominator. Sets state.finished, and writes "RATIX-Ende", on an
// empty, unconvertible or zero entry, or on a difference beyond 31 bits.
void enterMeasurements(CalcState& state);

}  // namespace ratix
