// The one choice of this process's terminal, made once: the platform's
// interactive terminal when it takes over (the controlling terminal, a
// Windows console), otherwise the standard streams as plain lines, which
// also serve a terminal that refuses to be taken over.
#include "console/terminal/terminal.h"

namespace console {

Terminal& processTerminal() {
  static Terminal& chosen = []() -> Terminal& {
    if (Terminal* interactive = interactiveTerminal()) return *interactive;
    return streamTerminal();
  }();
  return chosen;
}

}  // namespace console
