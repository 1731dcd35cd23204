/*
 * Turns a file error number into a fixed German phrase through a single switch, with a general
 * word for the rest.
 */
#include "console/system/error_reasons.h"

namespace console {

// Each return is a string literal, so the pointer is never null, stays valid and must not be
// freed.
const char* errorReason(uint16_t code) {
  switch (code) {
    case 2: return "Datei nicht gefunden";
    case 3: return "Pfad nicht gefunden";
    case 4: return "zu viele offene Dateien";
    // Also covers a folder opened as a file and, on Windows, a sharing violation (32).
    case 5: return "Zugriff verweigert";
    // A full disk, the file-size limit, or a pipe whose reader has gone:
    // the number does not tell them apart.
    case 101: return "nicht alles geschrieben (Datenträger voll, Größengrenze oder kein Leser mehr)";
    case 103: return "Datei nicht offen";
    case 104: return "Datei nicht zum Lesen offen";
    case 105: return "Datei nicht zum Schreiben offen";
    case 150: return "Datenträger schreibgeschützt";
    // Reached by arithmetic on Windows: system error 20 gives 150 + (20 - 19) = 151.
    case 151: return "unbekannte Einheit";
    case 152: return "Laufwerk nicht bereit";
    case 153: return "unbekannter Befehl";
    case 154: return "Datenfehler";
    case 155: return "falsche Länge einer Laufwerksanfrage";
    case 156: return "Suchfehler";
    case 157: return "unbekannter Datenträger";
    case 158: return "Sektor nicht gefunden";
    case 159: return "kein Papier im Drucker";
    case 160: return "Gerätefehler beim Schreiben";
    case 161: return "Gerätefehler beim Lesen";
    case 162: return "Hardwarefehler";
    // 0 lands here too, so success must be ruled out before the call.
    default: return "Fehler";
  }
}

}  // namespace console
