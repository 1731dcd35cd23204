// The terminal device on POSIX: the controlling terminal's modes (raw mode
// and the one routine that restores them), the signal handlers and all the
// state they share, suspend and resume, and the wake-up pipe through which a
// handler ends a wait. The handlers only note and wake, apart from the one
// restore, which every way out runs; the terminals act on the notes.
//
// Suspend (Ctrl-Z): the SIGTSTP handler gives the terminal back as it was
// found, lets the default action stop the process, and on SIGCONT (or at
// once, where the stop is discarded) raw mode comes back (in the handler,
// with async-signal-safe calls only); the terminal learns of it through
// takeRedraw and repaints.
#pragma once

#include <csignal>
#include <string_view>

namespace console {

// --- Both terminals: the break key and the wake-up pipe ----------------------

// Creates the wake-up pipe (once); false when there is none, and waits then
// end only on input.
bool openWakePipe();
// The pipe's read end for poll, -1 without one; drainWakeUps empties it.
int wakeDescriptor();
void drainWakeUps();

// SIGINT becomes the break key, and SIGTERM, SIGHUP and SIGQUIT the signals
// that end the program in its own flow: each noted, every wait woken, and a
// blocking call interrupted. SIGXFSZ is ignored: a file at its size limit
// fails the write instead.
void armStopSignals();
// Whether the break key was pressed and not yet taken; takeBreakNote takes
// it (true once per press).
bool breakNoted();
bool takeBreakNote();
// The first of SIGTERM, SIGHUP and SIGQUIT that came, 0 before one did.
int endingSignalNoted();
// A flag set with the break key and each ending signal, never cleared.
const volatile std::sig_atomic_t* endingLatch();
// The program is on its way out (the break key, or Ctrl-C read as a byte):
// from now on writes wait at most a second for a terminal whose output is
// held.
void noteEnding();
// WaitLimit for the screen's writes: as long as it takes, so that a frame is
// not lost half-way (Scroll Lock), until the program is on its way out.
int frameWaitLimit();

// --- The controlling terminal -------------------------------------------------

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

// The terminal is the shell's (suspended, or continued in the background):
// nothing may be sent to it until it is ours again.
bool terminalAway();
// While a frame is held back (output streams), the suspend key's handler
// only notes the stop, and stopIfWanted, once the frame is out, stops: the
// shell gets the terminal with the screen in full. Without a frame held
// the handler stops at once.
void holdStops(bool held);
void stopIfWanted();
// Notes of the handlers, taken once each: a new size; a return from a
// suspend, after which what the terminal shows is not known.
bool takeResize();
bool takeRedraw();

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
