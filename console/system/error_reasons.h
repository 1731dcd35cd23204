// The tools' file error numbers (error_numbers.h) in words, for the German
// line that names a failure in a run from a script.
#pragma once

#include <cstdint>

namespace console {

// The reason, without a full stop: "Datei nicht gefunden" for 2; for a
// number without words of its own, "Fehler" (the report gives the number).
const char* errorReason(uint16_t code);

}  // namespace console
