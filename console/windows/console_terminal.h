// The Terminal on a Windows console: keys from its input events (the PC scan
// codes and modifier state, mapped by windows_keys.h), the screen through its
// cells, and its modes, colours and cursor given back on every way out.
#pragma once

#include <windows.h>

#include <cstdint>

#include "console/screen/screen.h"
#include "console/windows/handle_terminal.h"

namespace console {

class ConsoleTerminal final : public HandleTerminal {
 public:
  ~ConsoleTerminal() override;

  // Takes the process's console over (even with the standard handles
  // redirected); false when it has none.
  bool takeOver();

  void start(Screen& screen) override;
  // While output streams, a frame this often, as on a POSIX terminal.
  static constexpr int frameTime = 10;

  void present(const Screen& screen) override;
  // Each present paints its frame at once.
  void flush() override {}
  int frameMilliseconds() override { return frameTime; }
  uint16_t streamFailure() override { return 0; }
  // A new size is shown while the file waits.
  bool waitForDescriptor(FileHandle file, bool writing, int timeout) override;
  // Ctrl-Z never suspends a Windows program: it is always a key.
  void setCtrlZSuspends(bool) override {}
  void discardKeys() override;
  bool standardOutputIsConsole() override;
  bool standardInputIsConsole() override;
  bool isConsole(FileHandle file) override;
  void finishScreen() override {}
  [[noreturn]] void endProcess(int code) override;

 private:
  bool keyArrived() override;
  bool readInput() override;
  // Takes the input events waiting (at most a buffer's worth), keeping the
  // keys they give.
  void readEvents();
  // Looks for a new size among the events waiting, taking none.
  void noteSizeChanges();
  // Where the screen's top left cell is in the console's buffer, for the
  // window it shows now and the cursor's row.
  void placeScreen(int cursorRow);
  void paint(const Screen& screen, bool everything);

  // The console's own handles, for its modes as well as its events and cells.
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  COORD origin_ = {0, 0};
  int columns_ = screenColumns;  // of the screen that the window shows
  int rows_ = screenRows;
  bool repaint_ = true;
  Screen shown_;
};

}  // namespace console
