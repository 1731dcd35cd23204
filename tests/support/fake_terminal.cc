/*
 * Plays keyboard and screen from memory. Reads drain the queue that the test filled, and text
 * comes from the copy kept at the last present. The break and ending notes stand outside the queue
 * and are looked at before it.
 */
#include "tests/support/fake_terminal.h"

#include <chrono>
#include <thread>

namespace console::test_support {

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

bool FakeTerminal::isConsole(FileHandle file) { return !consoleFile.empty() && namesFile(file, consoleFile.c_str()); }

bool FakeTerminal::waitForDescriptor(FileHandle file, bool writing, int timeout) {
  // Without a descriptor nothing can become ready, so the timeout passes in real time, not on now.
  if (file != noFile) return fileReadyWithin(file, writing, timeout);
  if (timeout > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
  return false;
}

KeyRead FakeTerminal::readKey() {
  if (breakNote) {
    breakNote = false;
    return {true, {}};
  }
  // The note stays set: later reads come back empty too, and the queue keeps its keys.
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

}  // namespace console::test_support
