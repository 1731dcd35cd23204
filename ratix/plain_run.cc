#include "ratix/plain_run.h"

#include <cstddef>
#include <cstring>

#include "console/numbers/number_text.h"
#include "ratix/calc_state.h"
#include "ratix/calculator.h"
#include "ratix/entry.h"

namespace ratix {

namespace {

using console::formatInteger;
using console::formatReal;

// One line: two terms, the value and F, each at most a real's text long.
struct Line {
  char bytes[4 * console::maxRealText];
  std::size_t length = 0;

  void text(std::string_view s) {
    std::memcpy(bytes + length, s.data(), s.size());
    length += s.size();
  }
  void integer(int32_t value) { length += static_cast<std::size_t>(formatInteger(value, bytes + length)); }
  // Six decimals, width 1: as both screens show values.
  void real(Extended value) { length += static_cast<std::size_t>(formatReal(value, 6, bytes + length)); }
  std::string_view view() const { return {bytes, length}; }
};

// "n/d = value": the terms with the signs of the measured differences.
Line fractionLine(const CalcState& s, int32_t numerator, int32_t denominator) {
  Line line;
  line.integer(withSignOf(s.signedNumeratorDiff, numerator));
  line.text("/");
  line.integer(withSignOf(s.signedDenominatorDiff, denominator));
  line.text(" = ");
  line.real(signedValue(s, numerator, denominator));
  return line;
}

bool sendResult(LineReceiver& out, const CalcState& s, Extended f) {
  Line line = fractionLine(s, s.numerator, s.denominator);
  line.text(",  F = ");
  line.real(f);
  line.text(" %");
  return out.line(line.view());
}

// One pair as the entry screen takes it, stricter in that its first reading
// must convert too. Leaves the difference's magnitude in term.
ReadingsVerdict takePair(std::string_view first, std::string_view second, int pair, int32_t& term,
                         int32_t& signedDiff) {
  const console::ParsedInteger a = console::parseInteger(first);
  if (a.errorPosition != 0) return {ReadingFault::notANumber, 2 * pair, pair};
  const console::ParsedInteger b = console::parseInteger(second);
  if (b.errorPosition != 0) return {ReadingFault::notANumber, 2 * pair + 1, pair};
  signedDiff = pairDifference(a.value, b.value);
  if (signedDiff == 0)
    return {a.value == b.value ? ReadingFault::zeroDifference : ReadingFault::differenceTooLarge, 0, pair};
  term = signedDiff < 0 ? -signedDiff : signedDiff;
  return {};
}

}  // namespace

ReadingsVerdict runOnReadings(const std::string_view (&readings)[4], LineReceiver& out) {
  CalcState s;
  ReadingsVerdict verdict = takePair(readings[0], readings[1], 0, s.numerator, s.signedNumeratorDiff);
  if (verdict.fault == ReadingFault::none)
    verdict = takePair(readings[2], readings[3], 1, s.denominator, s.signedDenominatorDiff);
  if (verdict.fault != ReadingFault::none) return verdict;
  s.shownNumerator = s.numerator;
  s.shownDenominator = s.denominator;
  if (!out.line(fractionLine(s, s.numerator, s.denominator).view())) return {};

  // The first search, then one take-over after the other, as a scan key
  // at each panel would do, until the fraction stands still.
  for (bool first = true;; first = false) {
    const int32_t numerator = s.numerator, denominator = s.denominator;
    approximateAsEntered(s.numerator, s.denominator, s.deviation);
    if (!first && s.numerator == numerator && s.denominator == denominator) break;
    const Extended f = s.deviation + s.accumulatedDeviation;
    if (!sendResult(out, s, f)) break;
    s.accumulatedDeviation = f;
  }
  return {};
}

}  // namespace ratix
