// The calculator: start-up, the loop of entry, search and result panel over
// the one CalcState, and the exit.
#pragma once

namespace console {
class Terminal;
}

namespace ratix {

// Runs the calculator on the process's terminal until an entry ends it;
// exits with code 0.
[[noreturn]] void runCalculator();

// The same on another terminal (tests).
[[noreturn]] void runCalculator(console::Terminal& terminal);

}  // namespace ratix
