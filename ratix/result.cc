#include "ratix/result.h"

#include "console/console.h"
#include "ratix/calc_state.h"

namespace ratix {

using namespace console;

void showResult(CalcState& s, int32_t numerator, int32_t denominator, Extended deviation) {
  setForeground(lightCyan);
  setBackground(black);
  moveCursor(25, 14);
  writeInteger(consoleSink, withSignOf(s.signedNumeratorDiff, numerator), 8);
  moveCursor(25, 15);
  writeText(consoleSink, "----------");
  moveCursor(25, 16);
  writeInteger(consoleSink, withSignOf(s.signedDenominatorDiff, denominator), 8);

  setForeground(white);
  moveCursor(35, 15);
  const Extended f = deviation + s.accumulatedDeviation;
  writeText(consoleSink, " = ");
  writeReal(consoleSink, signedValue(s, numerator, denominator), 1, 6);
  writeText(consoleSink, ",  F = ");
  writeReal(consoleSink, f, 1, 6);
  writeText(consoleSink, " %");

  setForeground(green);
  moveCursor(50, 20);
  writeText(consoleSink,
            "Funktions-Taste f\x81r \x9A"
            "bernahme ");

  // readKey waits idle for the key, and returns at once with one typed
  // during the search, so no keyPressed loop is needed in front of it.
  s.adopted = readKey() == 0;
  if (s.adopted) {
    readKey();  // the scan code of the same key
    s.accumulatedDeviation = f;
  } else {
    s.accumulatedDeviation = 0;
  }
}

}  // namespace ratix
