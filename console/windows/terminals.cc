// The two terminals of this process on Windows: the console when the
// process has one (started from a console window, or one that its parent
// made), and the standard handles as plain lines.
#include "console/terminal/terminal.h"
#include "console/windows/console_terminal.h"
#include "console/windows/stream_terminal.h"

namespace console {

Terminal* interactiveTerminal() {
  static ConsoleTerminal console;
  static Terminal* const taken = console.takeOver() ? &console : nullptr;
  return taken;
}

Terminal& streamTerminal() {
  static WindowsStreamTerminal stream;
  return stream;
}

}  // namespace console
