// The console as the text files reach it, and all of it that they may:
// the terminal behind it (whether a standard stream is the console, waits
// for a descriptor, Ctrl-Z as a key), the point where the break key and the
// ending signals are acted on, and the way out. Everything else they use
// is the tools' own console.h.
#pragma once

namespace console {

class Terminal;

// The terminal behind the console: the process's own until initConsole
// names another.
Terminal& currentTerminal();

// Where the program stops when it has to: the break key ends it with 255, an
// ending signal with 128 + its number, a failed standard stream with the
// failure report of its error (at caller). Returns when there is nothing to
// act on.
void actOnStops(const void* caller);

// What the program does last on every way out (the text files register
// theirs); runs once, before the failure report or the end.
void setWayOut(void (*wayOut)());

}  // namespace console
