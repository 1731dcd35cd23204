// The result panel under the entry screen, and the take-over key.
#pragma once

#include <cstdint>

#include "console/numbers/extended.h"

namespace ratix {

// Shows numerator/denominator (magnitudes of the approximation, Zähler side
// first) with the signs of the measured differences, its value and
// F = deviation + calcState.accumulatedDeviation, then waits for one key.
// An extended key takes the approximation over (calcState.adopted, F kept
// in accumulatedDeviation); any other key drops it (F back to 0).
void showResult(int32_t numerator, int32_t denominator, console::Extended deviation);

}  // namespace ratix
