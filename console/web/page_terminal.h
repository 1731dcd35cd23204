// The Terminal on the page's xterm.js: the screen goes to it through the
// screen renderer, the bytes it sends for keys come through the key decoder.
// The page runs only while the program waits, so every wait is a yield to
// it (page_wait, the one call that Asyncify makes asynchronous); what was
// presented meanwhile is sent just before.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

#include "console/keys/key_decoder.h"
#include "console/screen/line_renderer.h"
#include "console/screen/screen.h"
#include "console/screen/screen_renderer.h"
#include "console/terminal/terminal.h"

namespace console {

class PageTerminal final : public Terminal {
 public:
  // The rows that scrolled off the screen that the page's terminal keeps above it
  // (xterm.js's scrollback, set to the same on the page).
  static constexpr int scrollbackRows = 5000;

  PageTerminal();

  void start(Screen& screen) override;
  void present(const Screen& screen) override;
  void flush() override;
  // No frame: the page runs only while the program waits, and sees the
  // screen then. Presented before rows would drop out of the ring, so that
  // the page has every one for its scrollback, and before every clear.
  int frameMilliseconds() override { return 0; }
  bool seenOnlyWhileWaiting() override { return true; }
  int64_t milliseconds() override;
  bool keyWaiting() override;
  KeyRead readKey() override;
  void waitForKey() override;
  bool takeBreak() override;
  // A page sends no signals: it ends a program only through its keys.
  int endingSignal() override { return 0; }
  uint16_t streamFailure() override { return 0; }
  bool waitForDescriptor(FileHandle file, bool writing, int timeout) override;
  // Ctrl-Z suspends nothing in a page: it is always a key.
  void setCtrlZSuspends(bool) override {}
  void discardKeys() override;
  void sleep(uint16_t milliseconds) override;
  // The page is the program's standard output and input: an empty name
  // reads lines typed on it, or writes to the screen only.
  bool standardOutputIsConsole() override { return true; }
  bool standardInputIsConsole() override { return true; }
  bool isConsole(FileHandle) override { return false; }
  void finishScreen() override {}
  [[noreturn]] void endProcess(int code) override;

 private:
  // Sends what the presents held back.
  void send();
  // Puts the rows that scrolled off the screen into the page terminal's scrollback.
  void sendLeftRows();
  // Yields to the page until it has bytes for the program, or for timeout
  // milliseconds (-1: no limit); false when nothing arrived.
  bool awaitInput(int timeout);
  // Takes the bytes the page received into the decoder; Ctrl-C among them
  // is the break key. False when none came.
  bool takeInput();
  // The next key decoded, the Esc timeout applied: false when there is none
  // yet.
  bool nextKey(Key& key);

  KeyDecoder decoder_;
  TerminalView view_;
  const Screen* presented_ = nullptr;  // the screen to send at the next flush
  std::string frame_;
  LinesWritten written_;
  std::string leftRows_;  // UTF-8 lines, each ended by a line feed
  int64_t lastByteAt_ = 0;
  // A key found by keyWaiting, delivered by the next readKey.
  Key ahead_;
  bool haveAhead_ = false;
  bool breakPending_ = false;
  // Set with the first break key and never cleared (Terminal::stopLatch_).
  std::sig_atomic_t breakLatch_ = 0;
};

}  // namespace console
