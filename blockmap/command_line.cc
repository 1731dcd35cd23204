#include "blockmap/command_line.h"

#include <string_view>

#include "tool_version.h"

namespace blockmap {

namespace {

constexpr int wrongArgument = 2;
// The tools' number for a write that does not reach its file.
constexpr int writeFailed = 101;

constexpr std::string_view usage =
    "Aufruf: blockmap\n"
    "        blockmap --help | --version\n"
    "\n"
    "blockmap erstellt die Blockübersicht eines Antriebsprogramms: die Zeichen der\n"
    "Programmzeilen jedes Blocks (:00 bis :63), doppelt belegte Blocknummern, die\n"
    "Summe der Zeichen und Zeilen und die freien Blocknummern.\n"
    "\n"
    "blockmap fragt im Terminal (80 x 25) nach zwei Namen, je mit Enter:\n"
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
    "Exit-Codes: 0 Ende, 2 Listing nicht gefunden oder falsches Argument,\n"
    "3 Pfad nicht gefunden, 5 Zugriff verweigert, 101 Datenträger voll, andere\n"
    "Dateifehler mit ihrer Nummer, 255 Strg-C.\n";

// Everything written to out has reached it.
int finished(std::FILE* out, std::FILE* err) {
  if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
  std::fputs("blockmap: Die Standardausgabe lässt sich nicht schreiben.\n", err);
  return writeFailed;
}

}  // namespace

int runWithArguments(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const std::string_view option = argv[1];
  if (argc == 2 && option == "--help") {
    std::fwrite(usage.data(), 1, usage.size(), out);
    return finished(out, err);
  }
  if (argc == 2 && option == "--version") {
    std::fprintf(out, "blockmap %s\n", toolVersion);
    return finished(out, err);
  }
  const char* what = option.size() > 1 && option[0] == '-' ? "unbekannte Option" : "unerwartetes Argument";
  std::fprintf(err, "blockmap: %s %s\nHilfe: blockmap --help\n", what, argv[1]);
  return wrongArgument;
}

}  // namespace blockmap
