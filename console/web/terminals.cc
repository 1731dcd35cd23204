// The terminals in a page: its xterm.js, always there. A page's standard
// streams are that terminal too, so runs by name get the same one (and no
// page starts a tool with arguments).
#include "console/terminal/terminal.h"
#include "console/web/page_terminal.h"

namespace console {

namespace {

PageTerminal& pageTerminal() {
  static PageTerminal page;
  return page;
}

}  // namespace

Terminal* interactiveTerminal() { return &pageTerminal(); }

Terminal& streamTerminal() { return pageTerminal(); }

}  // namespace console
