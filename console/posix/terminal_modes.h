// The controlling terminal on POSIX and its modes: opening it, raw mode and
// the one routine that restores the modes it was found in, and taking it
// over, which arms the signal handlers (posix/signals.h) with that restore,
// so that every way out of the program gives the terminal back.
#pragma once

#include <string_view>

namespace console {

// Opens the controlling terminal and keeps the modes it was found in; false
// when the process has none.
bool openControllingTerminal();
int terminalDescriptor();

// Takes the terminal over: raw mode, the stop signals armed, and the
// handlers of every other signal that ends, stops or resizes, so that each
// of those gives the terminal back.
// Before, prepareRestore must hold the bytes that restore its look. False
// when the terminal does not take raw mode: it is closed again and nothing
// changed.
bool takeTerminal();
// How many bytes were waiting when raw mode began, typed under the found
// modes, whose input processing may have turned Enter into a line feed.
int bytesTypedBeforeRawMode();

// Whether Ctrl-Z suspends (the default) or arrives as a key. The choice
// survives a suspend. Should the terminal refuse the changed modes, it keeps
// those it has, which work as before; the next resume tries again.
void setSuspendKey(bool suspends);

// The terminal's size; false when it does not say.
bool terminalSize(int& rows, int& columns);

// Throws away what was typed and not yet read.
void discardTypedBytes();

// The bytes that the restore routine writes before giving back the modes
// (at most 64). Kept twice, so that a handler always finds a complete copy.
void prepareRestore(std::string_view bytes);

// The final restore: the terminal as it was found, and never taken again.
// Safe to call twice; every way out of the program runs it.
void giveTerminalBack();

// Whether the descriptor is this process's controlling terminal, under
// whatever name it was opened.
bool isControllingTerminal(int descriptor);

}  // namespace console
