// The one boundary between the console and the outside world. Console code
// talks only to this interface; the real terminals (posix/tty_terminal.h,
// stream_terminal.h) and the tests' fake (tests/support/fake_terminal.h)
// implement it.
#pragma once

#include <csignal>
#include <cstdint>

#include "console/keys/keys.h"
#include "console/screen/screen.h"
#include "console/system/file_io.h"

namespace console {

struct KeyRead {
  bool isBreak = false;  // the break key arrived instead of a key
  Key key;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Called once by initConsole before anything else; may adjust the screen
  // (for example the cursor position) to what the terminal really shows.
  virtual void start(Screen& screen) = 0;

  // Makes the terminal show the screen, sending only what changed, and the
  // bells rung since the last call. While output streams the console calls
  // it at most once a frame (frameMilliseconds), and always before it waits
  // for a key, pauses or ends.
  virtual void present(const Screen& screen) = 0;

  // Sends on what the presents have held back, if anything: after it,
  // everything presented is out. Called wherever a frame must be shown in full.
  virtual void flush() = 0;

  // The console holds a change back for the next frame; the next present
  // comes within one, or before the program waits. Until then a terminal
  // may keep back what would show the screen stale (a suspend).
  virtual void frameHeld() {}

  // The shortest time between two presents while output streams, in
  // milliseconds. 0: a present after every write operation, and within one
  // before more rows leave the screen than it keeps (leftRowsKept), for a
  // terminal that writes every row as it leaves.
  virtual int frameMilliseconds() = 0;

  // True for a terminal with no frame that passes on only the rows that
  // leave the screen: as a row cannot change once it has left, such a
  // terminal is presented only before rows it has not seen drop out of the
  // ring, and before every wait, pause, suspend and end, instead of after
  // every write operation.
  virtual bool showsLeavingRowsOnly() { return false; }

  // True for a terminal with no frame whose screen is seen only while the
  // program waits (a page, which runs only then): it is presented as one
  // that shows leaving rows only, and also before every clear, so that no
  // present sees more than one clear since the one before.
  virtual bool seenOnlyWhileWaiting() { return false; }

  // A monotonic clock in milliseconds that times the frames; read at every
  // write operation, so it must be cheap.
  virtual int64_t milliseconds() = 0;

  // True when a key is waiting (or the break key was pressed); never blocks,
  // consumes nothing.
  virtual bool keyWaiting() = 0;

  // Waits without burning a processor until a key arrives, or the break key;
  // an ending signal ends the wait with no key (code and scan 0).
  virtual KeyRead readKey() = 0;

  // Waits without burning a processor until keyWaiting() would be true, or
  // an ending signal came; consumes nothing, so the key stays for whoever
  // reads next.
  virtual void waitForKey() = 0;

  // Takes the note that the break key was pressed; true once per press.
  virtual bool takeBreak() = 0;

  // The signal that asks the program to end (SIGTERM, SIGHUP, SIGQUIT) once
  // one came, else 0. The console ends the program with 128 + its number
  // wherever it would act on the break key.
  virtual int endingSignal() = 0;

  // The error number (as the failure report gives it) with which a standard
  // stream under the console failed, 0 while none did: without a terminal
  // the screen goes to standard output and the keys come from standard input.
  virtual uint16_t streamFailure() = 0;
  // Whether that failure was standard input's rather than standard output's.
  virtual bool inputFailed() { return false; }

  // False only while takeBreak, endingSignal and streamFailure all have
  // nothing to say: asked at every write operation in their place, so it
  // is a look at two flags, not a call.
  bool stopsNoted() const { return stopLatch_ == nullptr || *stopLatch_ != 0 || streamFailed_; }

  // Waits until the file can be read (writing: written), a handler wakes
  // the console (the break key, an ending signal, a new size, which is
  // shown), or timeout milliseconds have passed (-1: no limit); true when the
  // file is ready. noFile waits for the rest only.
  virtual bool waitForDescriptor(FileHandle file, bool writing, int timeout) = 0;

  // Whether Ctrl-Z suspends the program (the default) or arrives as the key
  // keys::ctrlZ, which ends a text file typed at the console.
  virtual void setCtrlZSuspends(bool suspends) = 0;

  // Throws away every key typed and not yet read.
  virtual void discardKeys() = 0;

  // Waits that long, or until an ending signal came; keys typed meanwhile
  // stay waiting.
  virtual void sleep(uint16_t milliseconds) = 0;

  // Whether the process's standard output / input is this console, so that
  // the failure report and the empty file name go through the screen and
  // the line input instead of around them.
  virtual bool standardOutputIsConsole() = 0;
  virtual bool standardInputIsConsole() = 0;
  // The same for a file opened by name (/dev/tty, or the terminal's own
  // device): writing to it around the screen would garble both.
  virtual bool isConsole(FileHandle file) = 0;

  // Standard output is the file being read and takes nothing more: a
  // terminal whose screen goes there drops what it holds, writes nothing
  // more and counts standard output failed (access denied), so that the
  // failure report goes around it.
  virtual void dropStandardOutput() {}

  // Before a normal end: shows what a terminal that only passes on the rows
  // that leave the screen still holds (the rows on the screen, as plain
  // lines), so that a failure to show them can still be reported.
  virtual void finishScreen() = 0;

  // Gives the terminal back as it was found (modes, colours, cursor) and
  // ends the process with this exit code.
  [[noreturn]] virtual void endProcess(int code) = 0;

 protected:
  // A flag that the signal handlers set with the break key and every ending
  // signal and that nothing clears; null: stopsNoted is always true.
  const volatile std::sig_atomic_t* stopLatch_ = nullptr;
  // Set when a standard stream fails, with what streamFailure then says.
  bool streamFailed_ = false;
};

// The real terminal of this process, chosen and taken over at the first
// call: the platform's interactive terminal, or standard input and output
// as plain lines when there is none (process_terminal.cc).
Terminal& processTerminal();

// Each platform's two terminals (<platform>/terminals.cc). The interactive
// one, taken over at the first call: null when the process has none or it
// refuses to be taken over, and the same answer ever after.
Terminal* interactiveTerminal();
// The standard streams as plain lines, whether or not the process has a
// terminal, which stays untouched: for runs from scripts.
Terminal& streamTerminal();

}  // namespace console
