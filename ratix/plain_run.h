// The calculator without its screens, for scripts: the four readings come as
// texts, and what the entry screen and each result panel show of them comes
// out as plain lines.
#pragma once

#include <cstdint>
#include <string_view>

namespace ratix {

// Receives each line, without its line end; false when it takes no more (its
// stream has failed), and the run stops there rather than compute the rest.
class LineReceiver {
 public:
  virtual bool line(std::string_view text) = 0;

 protected:
  ~LineReceiver() = default;
};

// Why a set of readings is refused.
enum class ReadingFault : uint8_t {
  none,
  notANumber,          // reading does not convert (as typed at the entry screen)
  zeroDifference,      // the two readings of pair are equal
  differenceTooLarge,  // the difference of pair does not fit in 31 bits
};

struct ReadingsVerdict {
  ReadingFault fault = ReadingFault::none;
  int reading = 0;  // notANumber: 0 Zähler1, 1 Zähler2, 2 Nenner1, 3 Nenner2
  int pair = 0;     // the differences: 0 the Zähler pair, 1 the Nenner pair
};

// Readings in the order the entry screen asks for them: Zähler1, Zähler2,
// Nenner1, Nenner2. Every reading must convert, also a first one, which the
// entry screen would take as 0. When they are valid, sends
//   the measured fraction and its value:  "600/-200 = -3.000000"
//   the result of the search:             "3/-1 = -3.000000,  F = 0.000000 %"
// and one more line like the second for each take-over that changes the
// fraction, F adding up as at the panel. Each term carries the sign of its
// measured difference, until out takes no more. Otherwise sends nothing.
ReadingsVerdict runOnReadings(const std::string_view (&readings)[4], LineReceiver& out);

}  // namespace ratix
