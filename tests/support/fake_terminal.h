// A terminal for unit tests: keys come from a script, the screen that the
// console presents is kept for inspection, and the end of the process is an
// exception that the test catches.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/screen.h"
#include "console/terminal/terminal.h"

namespace console::test_support {

// Thrown by endProcess: the program has ended with this code.
struct ProgramEnded {
  int code;
};

// The exit code with which action ends the program; -1 when it returns.
int exitCodeOf(const std::function<void()>& action);

// Thrown when the program waits for a key the script does not have.
struct OutOfKeys : std::runtime_error {
  OutOfKeys() : std::runtime_error("the program waits for a key the test did not type") {}
};

class FakeTerminal : public Terminal {
 public:
  // Script.
  void type(std::string_view cp437);  // each byte one ordinary key
  void typeKey(uint8_t code) { keys.push_back({false, {code, 0}}); }
  void typeExtended(uint8_t scan) { keys.push_back({false, {0, scan}}); }
  void typeBreak() { keys.push_back({true, {}}); }        // break key, read in order with the keys
  void pressBreakNow() { breakNote = true; }              // break key noted at once
  void signalEnding(int number) { endingNote = number; }  // an ending signal noted at once

  // What the console showed last.
  Screen shown;
  int presents = 0;
  std::vector<uint16_t> sleeps;
  int discards = 0;
  bool outputIsConsole = true;
  bool inputIsConsole = true;

  // Text of a row (1-based) of the last presented screen, trailing blanks kept.
  std::string row(int row) const;
  // Text from column, count characters, on a row.
  std::string text(int column, int row, int count) const;
  uint8_t attributeAt(int column, int row) const { return cellAt(shown, column, row).attribute; }

  std::deque<KeyRead> keys;
  bool breakNote = false;
  int endingNote = 0;
  uint16_t failure = 0;  // what streamFailure reports

  // Frames: 0 presents after every write operation, as a screen checked
  // right after a write expects. The clock moves only when the test moves it.
  int frame = 0;
  int64_t now = 0;
  int flushes = 0;
  int holds = 0;  // frameHeld calls

  void start(Screen&) override {}
  void present(const Screen& screen) override {
    shown = screen;
    ++presents;
  }
  void flush() override { ++flushes; }
  void frameHeld() override { ++holds; }
  int frameMilliseconds() override { return frame; }
  bool onlyWhileWaiting = false;
  bool seenOnlyWhileWaiting() override { return onlyWhileWaiting; }
  int64_t milliseconds() override { return now; }
  bool keyWaiting() override { return breakNote || !keys.empty(); }
  void waitForKey() override {
    if (!keyWaiting() && endingNote == 0) throw OutOfKeys();
  }
  KeyRead readKey() override;
  bool takeBreak() override;
  int endingSignal() override { return endingNote; }
  uint16_t streamFailure() override { return failure; }
  // The descriptor alone: nothing here wakes a wait.
  bool waitForDescriptor(FileHandle file, bool writing, int timeout) override;
  bool ctrlZSuspends = true;
  void setCtrlZSuspends(bool suspends) override { ctrlZSuspends = suspends; }
  void discardKeys() override {
    keys.clear();
    ++discards;
  }
  void sleep(uint16_t milliseconds) override { sleeps.push_back(milliseconds); }
  bool standardOutputIsConsole() override { return outputIsConsole; }
  bool standardInputIsConsole() override { return inputIsConsole; }
  std::string consoleFile;  // a file that, opened by name, counts as the console
  bool isConsole(FileHandle file) override;
  void finishScreen() override {}
  [[noreturn]] void endProcess(int code) override { throw ProgramEnded{code}; }
};

}  // namespace console::test_support
