// Console line input with its editing and recall keys: the standard input of
// the tools, and a text file that is the console.
#pragma once

#include <cstdint>

#include "console/text/text.h"

namespace console {

// One line typed at the console, at most maxLength of it delivered.
Text readLine(uint8_t maxLength);

// The same line input for a text file that is the console: a Ctrl-Z typed
// ends the line and the file. Returns false when the file has ended (the
// text typed before the Ctrl-Z is still delivered in line).
bool readLineOrEnd(Text& line, uint8_t maxLength);

}  // namespace console
