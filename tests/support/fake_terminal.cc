#include "tests/support/fake_terminal.h"

#include <poll.h>
#include <sys/stat.h>

namespace console::testing {

int exitCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ProgramEnded& e) {
    return e.code;
  }
  return -1;
}

void FakeTerminal::type(std::string_view cp437) {
  for (char c : cp437) typeKey(static_cast<uint8_t>(c));
}

bool FakeTerminal::isConsole(int descriptor) {
  struct stat named, opened;
  return !consoleFile.empty() && stat(consoleFile.c_str(), &named) == 0 && fstat(descriptor, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

bool FakeTerminal::waitForDescriptor(int descriptor, bool writing, int timeout) {
  pollfd p = {descriptor, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
  return poll(&p, 1, timeout) > 0 && p.revents != 0;
}

KeyRead FakeTerminal::readKey() {
  if (breakNote) {
    breakNote = false;
    return {true, {}};
  }
  if (endingNote != 0) return {};
  if (keys.empty()) throw OutOfKeys();
  KeyRead k = keys.front();
  keys.pop_front();
  return k;
}

bool FakeTerminal::takeBreak() {
  if (!breakNote) return false;
  breakNote = false;
  return true;
}

std::string FakeTerminal::row(int r) const { return text(1, r, screenColumns); }

std::string FakeTerminal::text(int column, int r, int count) const {
  std::string s;
  for (int c = column; c < column + count && c <= screenColumns; ++c)
    s += static_cast<char>(cellAt(shown, c, r).character);
  return s;
}

}  // namespace console::testing
