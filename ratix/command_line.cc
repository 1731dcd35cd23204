/*
 * Turns an argument list into one run without a screen and an exit code. The console's argument
 * reader goes first and may end the run itself; otherwise four operands go as text to
 * runOnReadings, which hands its lines to a block buffer and returns a verdict. A fault in the
 * verdict becomes one message on err. Without a fault the rest of the block is written, and its
 * error number, 0 when all went, goes to finishOutput for the exit code. That last flush has to
 * follow runOnReadings, or the lines still in the block would be lost.
 */
#include "ratix/command_line.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/system/process.h"
#include "console/text/shown_text.h"
#include "console/tool/command_line.h"
#include "ratix/plain_run.h"
#include "tool_version.h"

namespace ratix {

namespace {

constexpr const char* tool = "ratix";

// The limit 2147483647 stands here, in refuse and in the check of pairDifference, so a change of
// range has to reach all three. An example over 1: on the screen the readings 7 0 3 0 give 7/3,
// the search runs on 3/7 and finds 2/5, the result reads 5 over 2, and F = -7.142857 % belongs to
// the inverse.
constexpr std::string_view usage =
    "Aufruf: ratix\n"
    "        ratix [--] ZÄHLER1 ZÄHLER2 NENNER1 NENNER2\n"
    "        ratix -h | --help | -V | --version\n"
    "\n"
    "ratix ermittelt das Verhältnis f29/f30 eines Lageantriebs aus zwei Paaren von\n"
    "Lagen und nähert es durch Brüche mit kleineren Gliedern an: bei einem Betrag\n"
    "bis 1 durch den nächsten Bruch mit kleinerem Nenner, der dem Betrag nach\n"
    "nicht größer ist; über 1 durch den nächsten mit kleinerem Zähler, der nicht\n"
    "kleiner ist (die Suche läuft dann über den Kehrwert, und F ist die Abweichung\n"
    "von ihm).\n"
    "\n"
    "Ohne Argumente fragt ratix im Terminal (mindestens 80 x 25, ein kleineres\n"
    "schneidet den Bildschirm ab) nacheinander, je mit Enter:\n"
    "  Zähler1  Lage i vor dem Verfahren    Zähler2  Lage i danach\n"
    "  Nenner1  Lage k vor dem Verfahren    Nenner2  Lage k danach\n"
    "Ganze Zahlen, \"$\" vor einer Hexadezimalzahl. Gezeigt werden\n"
    "(Zähler1 - Zähler2) / (Nenner1 - Nenner2), der gefundene Bruch, sein Wert und\n"
    "F, seine Abweichung in Prozent.\n"
    "\n"
    "Tasten am Ergebnis:\n"
    "  Funktions- oder Cursortaste  Bruch übernehmen und weiter annähern;\n"
    "                               F zählt die Abweichungen zusammen\n"
    "  jede andere Taste            neue Messung\n"
    "Ende: Zähler2 oder Nenner2 leer oder keine Zahl, beide Werte eines Paares\n"
    "gleich oder eine Differenz größer als 2147483647. Strg-C bricht ab, Strg-Z\n"
    "hält an (weiter mit fg).\n"
    "\n"
    "Mit vier Lagen als Argumenten: kein Bildschirm, sondern Zeilen auf der\n"
    "Standardausgabe: die Messung und ihr Wert, das Ergebnis mit F, dann jede\n"
    "weitere Übernahme, bis sich der Bruch nicht mehr ändert. Eine negative Lage\n"
    "(-5) ist keine Option; nach \"--\" ist jedes Argument eine Lage. Fehler stehen\n"
    "auf der Standardfehlerausgabe.\n"
    "\n"
    "Exit-Codes: 0 Ende, 2 falsches Argument oder ungültige Lagen,\n"
    "101 Standardausgabe nicht beschreibbar (auch: ihr Leser ist weg), 5, 105\n"
    "und 150-162 andere Fehler der Standardein- oder -ausgabe mit ihrer Nummer,\n"
    "129, 131, 143 SIGHUP, SIGQUIT, SIGTERM, 255 Strg-C.\n";

// In operand order, so that pair p has its names at 2p and 2p + 1: pair 1 gives Nenner1 and
// Nenner2.
constexpr const char* readingNames[] = {"Zähler1", "Zähler2", "Nenner1", "Nenner2"};

// The lines in blocks, written as the console writes its own: a write that
// is interrupted or takes a part is taken up again, and the first block that
// does not go ends the series there, however long it would run.
class StreamLines : public LineReceiver {
 public:
  // The stream is borrowed and has to outlive this object. Destruction writes nothing, so the
  // owner has to call flush() after the last line.
  explicit StreamLines(std::FILE* out) : out_(out) {}
  bool line(std::string_view text) override {
    // The 1 is for the newline. Only a full block causes a write, so an error can surface many
    // lines after the text it concerns. A flush empties the block but does not split a line, so a
    // line with its newline has to fit in 16384 bytes.
    if (filled_ + text.size() + 1 > sizeof block_ && flush() != 0) return false;
    std::memcpy(block_ + filled_, text.data(), text.size());
    filled_ += text.size();
    block_[filled_++] = '\n';
    return true;
  }
  // 0, or the error number of the first write that failed.
  uint16_t flush() {
    // The first error sticks: later calls skip the write and return the same number, so the final
    // flush still reports a failure met inside line(). The block is emptied either way.
    if (error_ == 0) error_ = console::writeThrough(out_, {block_, filled_});
    filled_ = 0;
    return error_;
  }

 private:
  std::FILE* out_;
  char block_[16 * 1024];
  std::size_t filled_ = 0;
  uint16_t error_ = 0;
};

// A dash before a digit, a "$" or a blank begins a negative reading, not an
// option.
bool isReading(std::string_view argument) { return std::strchr("0123456789$ ", argument[1]) != nullptr; }

// Expects a real fault; the caller has already excluded none. The readings are needed only to
// quote the text that did not convert.
int refuse(std::FILE* err, const ReadingsVerdict& verdict, const std::string_view (&readings)[4]) {
  const char* first = readingNames[2 * verdict.pair];
  const char* second = readingNames[2 * verdict.pair + 1];
  switch (verdict.fault) {
    case ReadingFault::notANumber:
      std::fprintf(err, "ratix: %s ist keine ganze Zahl: \"%s\"\n", readingNames[verdict.reading],
                   console::shown(readings[verdict.reading]).c_str());
      break;
    case ReadingFault::zeroDifference:
      std::fprintf(err, "ratix: %s und %s sind gleich, ihre Differenz ist 0.\n", first, second);
      break;
    case ReadingFault::differenceTooLarge:
      std::fprintf(err, "ratix: Die Differenz von %s und %s ist größer als 2147483647.\n", first, second);
      break;
    case ReadingFault::none: break;
  }
  return console::wrongArgumentCode;
}

}  // namespace

int runWithArguments(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  // isReading judges by the character after the dash: "-5" and "-$3" count as readings, "-h" as an
  // option.
  const console::CommandLine line =
      console::readCommandLine({tool, usage, toolVersion, isReading}, argc, argv, out, err);
  if (line.finished) return line.code;
  if (line.operandCount != 4)
    return console::refuseArguments(tool, err, "vier Lagen erwartet (ZÄHLER1 ZÄHLER2 NENNER1 NENNER2), angegeben: %d",
                                    line.operandCount);

  const std::string_view readings[4] = {line.operands[0], line.operands[1], line.operands[2], line.operands[3]};
  StreamLines lines(out);
  const ReadingsVerdict verdict = runOnReadings(readings, lines);
  // Returns without a flush, so lines still in the block do not reach out when the readings are
  // refused.
  if (verdict.fault != ReadingFault::none) return refuse(err, verdict, readings);
  return console::finishOutput(tool, out, err, lines.flush());
}

}  // namespace ratix
