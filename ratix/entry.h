// The instruction and measurement entry screen of the calculator.
#pragma once

#include <cstdint>

namespace ratix {

// The difference of a pair of readings, first - second, or 0 (which ends the
// entry) when its magnitude does not fit in 31 bits.
int32_t pairDifference(int32_t first, int32_t second);

// Clears the screen in light cyan on black and draws the instructions.
void showInstructions();

// One entry screen. Fresh (calcState.adopted false): reads the four readings
// and leaves the magnitudes of the two differences in numerator and
// denominator, their signs and the measured fraction in calcState. Adopted:
// reads nothing and shows the measured fraction and numerator/denominator.
// Sets calcState.finished, and writes "RATIX-Ende", on an empty,
// unconvertible or zero entry, or on a difference beyond 31 bits.
void enterMeasurements(int32_t& numerator, int32_t& denominator);

}  // namespace ratix
