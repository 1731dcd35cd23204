#include "ratix/calculator.h"

#include <cstdint>

#include "console/console.h"
#include "ratix/approximate.h"
#include "ratix/calc_state.h"
#include "ratix/entry.h"
#include "ratix/result.h"

namespace ratix {

using namespace console;

namespace {

[[noreturn]] void calculate() {
  // Not finished, not adopted, no deviation so far; it lives until the exit,
  // which does not come back here.
  CalcState state;

  for (;;) {
    enterMeasurements(state);
    if (state.finished) break;
    approximateAsEntered(state.numerator, state.denominator, state.deviation);
    showResult(state, state.numerator, state.denominator, state.deviation);
  }

  setForeground(white);
  setBackground(black);
  pause(500);  // "RATIX-Ende" stays readable for a moment
  clearScreen();
  exitProgram(0);
}

}  // namespace

// The search works on a fraction of at most 1; the panel shows it as entered.
void approximateAsEntered(int32_t& numerator, int32_t& denominator, Extended& deviation) {
  if (numerator > denominator) {
    approximateRatio(denominator, numerator, deviation);
  } else {
    approximateRatio(numerator, denominator, deviation);
  }
}

void runCalculator() {
  initConsole();
  calculate();
}

void runCalculator(Terminal& terminal) {
  initConsole(terminal);
  calculate();
}

}  // namespace ratix
