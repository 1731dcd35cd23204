/*
 * Draws the entry screen and turns two pairs of readings into the working fraction, or redraws a
 * fraction taken over without reading. The numerator row is filled and tested first, then come the
 * bar, the denominator row with its test, and the value, so a failed test leaves the later parts
 * undrawn. One Reading serves both rows and holds the last line typed, which the tests judge
 * beside the term. The drawing helpers leave their colours and cursor behind, and later steps
 * build on that.
 */
#include "ratix/entry.h"

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/numbers/number_text.h"
#include "console/text/text.h"
#include "ratix/calc_state.h"

namespace ratix {

using namespace console;

namespace {

constexpr std::string_view fractionBar = "----------";

// What the last reading left, for the validity tests.
struct Reading {
  // A blank and no error, so that an adopted screen, which reads nothing, passes the tests on the
  // text and only a term of 0 can end it.
  Text entryText{" "};
  int16_t errorPosition = 0;
};

void label(uint8_t column, uint8_t row, std::string_view text) {
  setForeground(yellow);
  setBackground(black);
  moveCursor(column, row);
  writeText(consoleSink, text);
}

// Ten blanks from the cursor; the cursor goes back to their first column.
void field(uint8_t column, uint8_t row) {
  setForeground(black);
  setBackground(15);  // the console keeps the low three bits: light grey
  writeChar(consoleSink, ' ', 10);
  moveCursor(column, row);
}

// Overwrites the previous reading, so after a pair only the second one is left to be tested.
int32_t readValue(Reading& reading) {
  reading.entryText = readLine(255);
  const ParsedInteger parsed = parseInteger(reading.entryText);
  reading.errorPosition = parsed.errorPosition;
  return parsed.value;
}

// Relies on pairDifference keeping out -2147483648, the one value whose negation does not fit in
// 32 bits.
int32_t magnitude(int32_t difference) { return difference < 0 ? -difference : difference; }

// A term of 0 stands for equal readings as well as for a difference that pairDifference turned
// down.
bool invalid(int32_t term, const Reading& reading) {
  return term == 0 || reading.entryText.empty() || reading.errorPosition != 0;
}

// term holds the first reading until the signed difference is taken, then the magnitude. 300 and
// 500 give signedDiff -200, term 200 and shown 200. shown is a copy of its own because
// approximations replace term while the measured value stays on screen.
void readPair(uint8_t row, std::string_view firstLabel, std::string_view secondLabel, int32_t& term,
              int32_t& signedDiff, int32_t& shown, Reading& reading) {
  label(5, row, firstLabel);
  field(25, row);
  term = readValue(reading);
  label(45, row, secondLabel);
  field(65, row);
  const int32_t second = readValue(reading);
  signedDiff = pairDifference(term, second);
  term = magnitude(signedDiff);
  shown = term;
}

// The term is a bare magnitude, so the sign comes from the measured difference. Width 8 in a field
// of ten leaves two blanks at the right.
void showAdoptedTerm(uint8_t row, std::string_view text, int32_t signedDiff, int32_t term) {
  label(1, row, text);
  field(25, row);
  writeInteger(consoleSink, withSignOf(signedDiff, term), 8);
}

// Divides before the denominator is tested on this screen, so adopted may be set only after a
// fresh entry has passed both tests.
void showMeasuredFraction(const CalcState& s) {
  setForeground(yellow);
  setBackground(black);
  moveCursor(25, 4);
  writeInteger(consoleSink, withSignOf(s.signedNumeratorDiff, s.shownNumerator), 8);
  moveCursor(25, 5);
  writeText(consoleSink, fractionBar);
  moveCursor(25, 6);
  writeInteger(consoleSink, withSignOf(s.signedDenominatorDiff, s.shownDenominator), 8);
  moveCursor(35, 5);
  writeText(consoleSink, " = ");
  writeReal(consoleSink, signedValue(s, s.shownNumerator, s.shownDenominator), 1, 8);
}

// Sets finished after a pair; when it is set, the closing message goes where
// the cursor stands.
bool validityTestEnds(CalcState& s, int32_t term, const Reading& reading) {
  // The Enter of the second reading has moved the cursor down a row: the message stands in row 11
  // after the numerator pair, in row 13 after the denominator pair.
  s.finished = invalid(term, reading);
  if (s.finished) {
    setForeground(yellow);
    setBackground(black);
    writeText(consoleSink, "RATIX-Ende");
    writeLineEnd(consoleSink);
  }
  return s.finished;
}

}  // namespace

// The rest of the calculator works on magnitudes, and a wrapped 32-bit
// difference would show a fraction that was never measured.
int32_t pairDifference(int32_t first, int32_t second) {
  // 64 bits hold the difference of any two int32_t. 2147483647 - (-2147483647) is 4294967294,
  // which would wrap to -2; it becomes 0 instead, which ends the entry.
  const int64_t d = static_cast<int64_t>(first) - second;
  return d < -INT32_MAX || d > INT32_MAX ? 0 : static_cast<int32_t>(d);
}

// The umlauts are single bytes written as hex escapes. A literal is split where the next letter
// would count as a further hex digit, as after "St\x81", but not in "f\x81r".
void showInstructions() {
  setForeground(lightCyan);
  setBackground(black);
  clearScreen();
  struct Line {
    uint8_t column, row;
    std::string_view text;
  };
  // clang-format off
  static constexpr Line lines[] = {
      {10, 2, "Suche des kleinsten gemeinsamen Teilers zweier Differenzen"},
      {10, 3, " Ermittlung von f29 zu f30 aus den Lagen i und k f\x81r SSI"},
      {5, 21, "QXV-Befehle: b3<cr>U8<cr>f29<cr>1<cr>f30<cr>1<cr>b5<cr>i<cr>k<cr>"},
      {5, 22, "Nun Wert i in Z\x84hler1 und Wert k in Nenner1 notieren."},
      {5, 23, "\x9A" "ber Tippen Anlage ein St\x81" "ck verfahren und i<cr>k<cr> notieren"},
      {5, 24, "Werte i und k nach Z\x84hler2 und Nenner2 eintragen -> f29/f30"},
  };
  // clang-format on
  for (const Line& line : lines) {
    moveCursor(line.column, line.row);
    writeText(consoleSink, line.text);
  }
  moveCursor(10, 4);
}

void enterMeasurements(CalcState& s) {
  Reading reading;
  showInstructions();

  if (s.adopted) {
    showAdoptedTerm(10, "Dif.-Z\x84hler (Integer) : ", s.signedNumeratorDiff, s.numerator);
    showMeasuredFraction(s);
    // showMeasuredFraction leaves yellow on black, and the bar in row 11 is written in the colours
    // at hand. This gives it the field colours that readPair leaves on a fresh screen.
    setForeground(black);
    setBackground(lightGrey);
  } else {
    readPair(10, "Z\x84hler1 (Integer) : ", "Z\x84hler2 (Integer) : ", s.numerator, s.signedNumeratorDiff,
             s.shownNumerator, reading);
  }
  if (validityTestEnds(s, s.numerator, reading)) return;

  moveCursor(25, 11);
  writeText(consoleSink, fractionBar);

  if (s.adopted) {
    showAdoptedTerm(12, "Dif.-Nenner (Integer) : ", s.signedDenominatorDiff, s.denominator);
  } else {
    readPair(12, "Nenner1 (Integer) : ", "Nenner2 (Integer) : ", s.denominator, s.signedDenominatorDiff,
             s.shownDenominator, reading);
  }
  if (validityTestEnds(s, s.denominator, reading)) return;

  setForeground(white);
  setBackground(black);
  moveCursor(35, 11);
  writeText(consoleSink, " = ");
  // Both terms are nonzero here. The measured differences give the sign: -600 and 900 with 2 over
  // 3 show -0.666667.
  writeReal(consoleSink, signedValue(s, s.numerator, s.denominator), 1, 6);
}

}  // namespace ratix
