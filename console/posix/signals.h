// The signal handlers on POSIX and all the state they share: the break key,
// the signals that end the program in its own flow, a new size, suspend and
// resume, and the wake-up pipe through which a handler ends a wait. The
// handlers only note and wake; where the terminal must be given back (a
// stop, a signal that ends at once, a fault) they run the hand-over that the
// one who took the terminal gave them (posix/terminal_modes.h), and know
// nothing more of terminals.
//
// Suspend (Ctrl-Z): the SIGTSTP handler gives the terminal back, lets the
// default action stop the process, and on SIGCONT (or at once, where the
// stop is discarded) takes it back (in the handler, with async-signal-safe
// calls only); the terminal learns of it through takeRedraw and repaints.
#pragma once

#include <signal.h>

#include <csignal>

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
// The terminal has gone (its input ended, failed or hung up; every write
// fails): noted as its SIGHUP, which may never come (ignored under nohup, or
// a session leader that does not pass it on), and every wait woken.
void noteTerminalLost();
// A flag set with the break key and each ending signal, never cleared.
const volatile std::sig_atomic_t* endingLatch();
// The program is on its way out (the break key, or Ctrl-C read as a byte):
// from now on writes wait at most a second for a terminal whose output is
// held.
void noteEnding();
// WaitLimit for the screen's writes: as long as it takes, so that a frame is
// not lost half-way (Scroll Lock), until the program is on its way out.
int frameWaitLimit();

// --- A terminal taken over ------------------------------------------------------

// What the handlers run to give the terminal back (a stop, a signal whose
// default action ends the process, a fault; nothing the second time) and to
// take it back after a stop (false when it is not ours to change: the
// process continued in the background, or the modes refused). Both
// async-signal-safe.
struct TerminalHandover {
  void (*giveBack)();
  bool (*takeBack)();
};

// Holds every signal that catchTerminalSignals catches, until releaseSignals
// with what holdTerminalSignals returned: no signal may find the terminal
// taken without its handler.
sigset_t holdTerminalSignals();
void releaseSignals(const sigset_t& previous);
// The stop signals as armStopSignals arms them, and the handlers of every
// other signal that ends, stops or resizes, so that each of those gives the
// terminal back through the hand-over.
void catchTerminalSignals(TerminalHandover handover);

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

}  // namespace console
