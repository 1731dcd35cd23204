// The calculator: start-up, the loop of entry, search and result panel over
// one CalcState, and the exit.
#pragma once

#include <cstdint>

#include "console/numbers/extended.h"

namespace console {
class Terminal;
}

namespace ratix {

// One search on the working fraction as entered, Zähler side first: the
// smaller term is approximated over the larger (the larger numerator
// exchanged with the denominator), and the terms come back in the entered
// orientation. deviation is that of the fraction the search was given.
void approximateAsEntered(int32_t& numerator, int32_t& denominator, console::Extended& deviation);

// Runs the calculator on the process's terminal until an entry ends it;
// exits with code 0.
[[noreturn]] void runCalculator();

// The same on another terminal (tests).
[[noreturn]] void runCalculator(console::Terminal& terminal);

}  // namespace ratix
