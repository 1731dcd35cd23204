// The two terminals of this process and the one choice between them.
#include "console/stream_terminal_posix.h"
#include "console/terminal.h"
#include "console/tty_terminal_posix.h"

namespace console {

namespace {

// The controlling terminal when there is one that takes raw mode; otherwise
// the standard streams as plain lines, which serve a terminal that refuses
// raw mode as well.
Terminal& chooseTerminal() {
  static TtyTerminal tty;
  if (tty.takeOver()) return tty;
  return streamTerminal();
}

}  // namespace

Terminal& streamTerminal() {
  static PosixStreamTerminal stream;
  return stream;
}

Terminal& processTerminal() {
  static Terminal& chosen = chooseTerminal();
  return chosen;
}

}  // namespace console
