// The result panel under the entry screen, and the take-over key.
#pragma once

#include <cstdint>

#include "console/numbers/extended.h"
#include "ratix/calc_state.h"

namespace ratix {

// Shows numerator/denominator (magnitudes of the approximation, Zähler side
// first) with the signs of the measured differences in state, its value and
// F = deviation + state.accumulatedDeviation, then waits for one key.
// A scan key takes the approximation over (state.adopted, F kept in
// state.accumulatedDeviation); any other key drops it (F back to 0).
void showResult(CalcState& state, int32_t numerator, int32_t denominator, console::Extended deviation);

}  // namespace ratix
