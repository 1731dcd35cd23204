/*
 * Turns the arguments of a run into either an exit code or a started report. The shared parser
 * sees them first and may finish the run by itself. What remains is checked in stages: the number
 * of operands, names that stand for no file, then each name's conversion to code page 437. The
 * first stage that fails returns its refusal as the exit code. The console on the streams is set
 * up only after the last check, so a refused argument never starts the report.
 */
#include "blockmap/command_line.h"

#include <cstddef>
#include <string_view>

#include "blockmap/run.h"
#include "console/console.h"
#include "console/text/cp437.h"
#include "console/text/shown_text.h"
#include "console/text_files/text_file.h"
#include "console/tool/command_line.h"
#include "tool_version.h"

namespace blockmap {

namespace {

constexpr const char* tool = "blockmap";

constexpr std::string_view usage =
    "Aufruf: blockmap\n"
    "        blockmap [--] LISTING [BERICHT]\n"
    "        blockmap -h | --help | -V | --version\n"
    "\n"
    "blockmap erstellt die Blockübersicht eines Antriebsprogramms: die Zeichen der\n"
    "Programmzeilen jedes Blocks (:00 bis :63), doppelt belegte Blocknummern, die\n"
    "Summe der Zeichen und Zeilen und die freien Blocknummern.\n"
    "\n"
    "Ohne Argumente fragt blockmap im Terminal (mindestens 80 x 25, ein kleineres\n"
    "schneidet den Bildschirm ab) nach zwei Namen, je mit Enter:\n"
    "  Filenamen angeben:    das Listing (Enter allein: die Standardeingabe)\n"
    "  Ausgabefile angeben:  die Berichtsdatei (Enter allein: die Standardausgabe)\n"
    "Im Listing enden Zeilen mit CR oder CR LF (ein LF allein zählt als Zeichen);\n"
    "eine Zeile mit \":\" am Anfang eröffnet einen Block, eine mit \";\" ist ein\n"
    "Kommentar. Der Bericht steht auf dem Bildschirm und in der Berichtsdatei\n"
    "(Codepage 437, Zeilenende CR LF).\n"
    "\n"
    "Tasten: Steht der Bericht, beendet eine beliebige Taste blockmap. Strg-C\n"
    "bricht ab (beim Warten auf die Taste am Ende: Ende wie mit einer Taste),\n"
    "Strg-Z hält an (weiter mit fg); wird das Listing im Terminal getippt,\n"
    "beendet Strg-Z das Listing.\n"
    "\n"
    "Mit Namen als Argumenten: keine Fragen, kein Bildschirm und kein Warten auf\n"
    "eine Taste, sondern die Zeilen des Berichts auf der Standardausgabe (UTF-8)\n"
    "und, wenn angegeben, in BERICHT dieselbe Datei wie im Terminal. LISTING \"\"\n"
    "liest die Standardeingabe; \"-\" ist kein Name. Nach \"--\" ist jedes Argument\n"
    "ein Name, auch einer, der mit \"-\" beginnt. Ein Fehler steht auf der\n"
    "Standardfehlerausgabe: eine Zeile mit der Datei und dem Grund, dann die\n"
    "Zeile \"Runtime error\", und seine Nummer ist der Exit-Code.\n"
    "\n"
    "Exit-Codes: 0 Ende, 2 Listing nicht gefunden oder falsches Argument,\n"
    "3 Pfad nicht gefunden, 4 zu viele offene Dateien, 5 Zugriff verweigert\n"
    "(auch: BERICHT oder die Standardausgabe ist das Listing, BERICHT ist die\n"
    "Standardausgabe, oder ein anderes blockmap schreibt BERICHT gerade),\n"
    "101 Datenträger voll oder Standardausgabe nicht beschreibbar (auch: ihr\n"
    "Leser ist weg), 105 Standardausgabe nur zum Lesen offen, 150-162\n"
    "Gerätefehler mit ihrer Nummer, 129, 131, 143 SIGHUP, SIGQUIT, SIGTERM,\n"
    "255 Strg-C.\n";

// The characters of a name that a file keeps.
constexpr std::size_t nameLimit = sizeof(console::InputTextFile::name) - 1;

// 0 with the name in code page 437 as the prompt takes it typed (the file
// layer turns it back into the same UTF-8); otherwise the refusal. Never
// cut to what a file keeps, as a typed one is: cut, it would name another
// file.
int takeName(const char* role, const char* argument, console::Text& name, std::FILE* err) {
  const std::string_view utf8 = argument;
  char bytes[3 * nameLimit];  // a glyph takes at most 3 bytes of UTF-8
  // A text longer than the buffer cannot fit the limit even if each glyph took three bytes, so it
  // gets -2 without being converted. Were the limit 79, the buffer would hold 237 bytes: 79
  // three-byte glyphs fill it and pass, while 80 ASCII letters are converted and then refused by
  // their length.
  const int length = utf8.size() > sizeof bytes ? -2 : console::utf8ToCp437(utf8, bytes, sizeof bytes);
  // Tested before the general negative check below, so that a character outside the code page gets
  // its own message instead of the one about length.
  if (length == -1)
    return console::refuseArguments(tool, err, "%s \"%s\": nur Zeichen der Codepage 437", role,
                                    console::shown(argument).c_str());
  if (length < 0 || static_cast<std::size_t>(length) > nameLimit)
    return console::refuseArguments(tool, err, "%s ist länger als %zu Zeichen", role, nameLimit);
  name.assign({bytes, static_cast<std::size_t>(length)});
  return 0;
}

}  // namespace

int runWithArguments(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const console::CommandLine line = console::readCommandLine({tool, usage, toolVersion}, argc, argv, out, err);
  if (line.finished) return line.code;
  // Reached although there is at least one argument: a lone "--" leaves no operand.
  if (line.operandCount == 0) return console::refuseArguments(tool, err, "LISTING fehlt");
  if (line.operandCount > 2)
    return console::refuseArguments(tool, err, "höchstens LISTING und BERICHT, angegeben: %d Argumente",
                                    line.operandCount);
  const char* const listingArgument = line.operands[0];
  const char* const reportArgument = line.operandCount == 2 ? line.operands[1] : nullptr;
  // "-" would read as the standard streams, which it is not; the report's
  // lines are on standard output already.
  if (std::string_view(listingArgument) == "-")
    return console::refuseArguments(tool, err, "LISTING \"-\" ist kein Name (die Standardeingabe: \"\")");
  // The null test must come first, since a run without BERICHT has no text to look at. An empty
  // name is refused here, while an empty LISTING passes and means the standard input.
  if (reportArgument != nullptr && (reportArgument[0] == 0 || std::string_view(reportArgument) == "-"))
    return console::refuseArguments(
        tool, err, "BERICHT \"%s\" ist kein Name (der Bericht steht auf der Standardausgabe)", reportArgument);

  console::Text listingName, reportName;
  // Both names are converted before the report starts, LISTING first: when both are bad, only its
  // refusal is printed.
  if (int refused = takeName("LISTING", listingArgument, listingName, err)) return refused;
  if (reportArgument != nullptr)
    if (int refused = takeName("BERICHT", reportArgument, reportName, err)) return refused;
  console::reportFailuresOnStandardError(tool);
  console::initConsoleOnStreams();
  // The null pointer says that no report file was named. No return follows because the report ends
  // the process; if it came back, control would run off the end of a function that must return a
  // value.
  runBlockReportFor(listingName, reportArgument != nullptr ? &reportName : nullptr);
}

}  // namespace blockmap
