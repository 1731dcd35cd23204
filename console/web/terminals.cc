// The two terminals in a page (or under node): the page's xterm.js, and the
// standard streams as plain lines for runs with arguments.
#include "console/stream_terminal_posix.h"
#include "console/terminal.h"
#include "console/web/page_terminal.h"

namespace console {

Terminal& streamTerminal() {
  static PosixStreamTerminal stream;
  return stream;
}

Terminal& processTerminal() {
  static PageTerminal page;
  return page;
}

}  // namespace console
