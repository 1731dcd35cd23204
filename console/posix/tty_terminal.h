// The Terminal on a real terminal: the controlling terminal in raw mode,
// showing the screen through the screen renderer and reading keys through
// the key decoder.
#pragma once

#include <string>

#include "console/posix/descriptor_terminal.h"
#include "console/screen/screen.h"
#include "console/screen/screen_renderer.h"

namespace console {

class TtyTerminal final : public DescriptorTerminal {
 public:
  // While output streams, a frame this often: faster than the eye follows
  // scrolling text, and few enough frames that a terminal takes a long
  // report as fast as cat.
  static constexpr int frameTime = 10;

  ~TtyTerminal() override;

  // Takes the controlling terminal over (posix/terminal_modes.h); false
  // when the process has none or it does not take raw mode.
  bool takeOver();

  void start(Screen& screen) override;
  void present(const Screen& screen) override;
  // Each present sends its frame at once.
  void flush() override {}
  void frameHeld() override;
  int frameMilliseconds() override { return frameTime; }
  void setCtrlZSuspends(bool suspends) override;
  void discardKeys() override;
  bool standardOutputIsConsole() override { return outputIsConsole_; }
  bool standardInputIsConsole() override { return inputIsConsole_; }
  bool isConsole(FileHandle file) override;
  // The terminal's own failures are a hang-up: the program ends as on
  // SIGHUP, whether or not the signal comes.
  uint16_t streamFailure() override { return 0; }
  // The terminal shows the whole screen all along.
  void finishScreen() override {}
  [[noreturn]] void endProcess(int code) override;

 private:
  bool readInput() override;
  void takeEvents(bool repaint) override;

  void readSize();
  void askCursorPosition(Screen& screen);
  void keepEarlierRows();
  // Sends bytes; false when not all of them reached the terminal. A write
  // that fails notes the terminal lost.
  bool send(const std::string& bytes);

  bool outputIsConsole_ = false;
  bool inputIsConsole_ = false;
  // Bytes that arrived before raw mode and went through the found modes'
  // input processing, which may have turned the Enter key into a line feed.
  int cookedLeft_ = 0;
  // The terminal's rows that held the user's earlier output when the
  // program started (those above the cursor, and the cursor's own when it
  // stands after text; every row when the cursor could not be found): the
  // first frame scrolls them into the scrollback before its clear, so that
  // nothing of them is lost on a terminal that keeps no cleared screen. 0
  // once done: later clears (a resize, a return from a suspend) find the
  // program's own screen.
  int earlierRows_ = 0;
  TerminalView view_;
  Screen shown_;  // the screen as last presented
  std::string frame_;
  std::string restore_;
};

}  // namespace console
