// The two terminals of this process on POSIX.
#include "console/posix/stream_terminal.h"
#include "console/posix/tty_terminal.h"
#include "console/terminal/terminal.h"

namespace console {

Terminal* interactiveTerminal() {
  static TtyTerminal tty;
  static Terminal* const taken = tty.takeOver() ? &tty : nullptr;
  return taken;
}

Terminal& streamTerminal() {
  static PosixStreamTerminal stream;
  return stream;
}

}  // namespace console
