// The two terminals of this process and the one choice between them.
#include "console/console_terminal_windows.h"
#include "console/stream_terminal_windows.h"
#include "console/terminal.h"

namespace console {

namespace {

// The console when the process has one (started from a console window, or
// one that its parent made); otherwise the standard streams as plain lines.
Terminal& chooseTerminal() {
  static ConsoleTerminal console;
  if (console.takeOver()) return console;
  return streamTerminal();
}

}  // namespace

Terminal& streamTerminal() {
  static WindowsStreamTerminal stream;
  return stream;
}

Terminal& processTerminal() {
  static Terminal& chosen = chooseTerminal();
  return chosen;
}

}  // namespace console
