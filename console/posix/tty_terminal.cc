#include "console/posix/tty_terminal.h"

#include <errno.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/keys/keys.h"
#include "console/posix/fd_io.h"
#include "console/posix/signals.h"
#include "console/posix/terminal_modes.h"

namespace console {

TtyTerminal::~TtyTerminal() { giveTerminalBack(); }

bool TtyTerminal::takeOver() {
  if (!openControllingTerminal()) return false;
  restore_.clear();
  appendRestore(restore_, 0, 0);
  prepareRestore(restore_);
  return takeTerminal();
}

void TtyTerminal::start(Screen& screen) {
  if (started()) return;
  shown_ = screen;
  openWakePipe();
  const int fd = terminalDescriptor();
  startInput(fd, InputEnd::hangUp);
  outputIsConsole_ = isControllingTerminal(1);
  inputIsConsole_ = isControllingTerminal(0);
  readSize();
  const char* colourTerm = std::getenv("COLORTERM");
  view_.trueColour =
      colourTerm != nullptr && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);
  // GNU screen erases in the default background unless told otherwise.
  view_.backColourErase = std::getenv("STY") == nullptr;
  forgetView(view_);
  cookedLeft_ = bytesTypedBeforeRawMode();
  earlierRows_ = view_.rows;
  askCursorPosition(screen);
}

void TtyTerminal::readSize() {
  if (!terminalSize(view_.rows, view_.columns)) {
    view_.rows = screenRows;
    view_.columns = screenColumns;
  }
}

// Where the shell left the cursor, so that output before the first clear
// lands there. The first frame waits for the answer a second at most: one
// round trip of the link, which over ssh across continents or on a loaded
// machine takes a few hundred milliseconds, with room to spare, while a
// terminal that never answers delays the first screen by no more than
// that (and has every row pushed into its scrollback). An answer that
// comes later is still taken as one whenever it comes, never as keys, and
// up to three seconds after the question one owed is read and dropped
// before the terminal is given back, rather than left for the shell to
// echo: a run that ends that early on a terminal that never answers waits
// out the rest. Keys typed meanwhile stay waiting.
void TtyTerminal::askCursorPosition(Screen& screen) {
  constexpr int firstFrameWait = 1000, answerMayCome = 3000;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return;
  const int64_t asked = nowMilliseconds();
  if (!send("\x1b[6n")) return;  // no question, no answer to wait for
  awaitCursorReport(asked + answerMayCome);
  const int64_t waitUntil = asked + firstFrameWait;
  for (;;) {
    Key k;
    while (decode(k) == Decoded::key) queue(k);
    if (!decoder_.awaitingCursorReport) break;
    const int64_t left = waitUntil - nowMilliseconds();
    if (left <= 0 || !inputReady(static_cast<int>(left)) || !readInput()) break;
  }
  const int row = decoder_.reportedRow, column = decoder_.reportedColumn;
  if (row >= 1) earlierRows_ = std::min(row - (column > 1 ? 0 : 1), view_.rows);
  if (row >= 1 && row <= std::min(screenRows, view_.rows) && column >= 1 && column <= screenColumns) {
    screen.cursorRow = static_cast<uint8_t>(row);
    screen.cursorColumn = static_cast<uint8_t>(column);
  }
}

// Line feeds on the bottom row, where every terminal scrolls the top row
// into its scrollback; the frame's clear then finds the rows empty.
void TtyTerminal::keepEarlierRows() {
  frame_ += "\x1b[0m\x1b[r\x1b[";
  frame_ += std::to_string(view_.rows);
  frame_ += 'H';
  frame_.append(static_cast<size_t>(earlierRows_), '\n');
  earlierRows_ = 0;
  forgetView(view_);
}

// Only the time-out of output held on the way out is not the terminal lost.
bool TtyTerminal::send(const std::string& bytes) {
  const IoResult r = writeAll(terminalDescriptor(), bytes.data(), bytes.size(), frameWaitLimit);
  if (r.status == IoResult::failed && r.error != ETIMEDOUT) noteTerminalLost();
  return r.status == IoResult::done;
}

void TtyTerminal::takeEvents(bool repaint) {
  drainWakeUps();
  bool again = false;
  if (takeResize()) {
    readSize();
    again = true;
  }
  if (takeRedraw()) again = true;
  if (!again) return;
  forgetView(view_);
  if (repaint) present(shown_);
}

void TtyTerminal::present(const Screen& screen) {
  shown_ = screen;
  if (!terminalAway()) {  // else repainted when the terminal is ours again
    takeEvents(false);
    frame_.clear();
    if (earlierRows_ > 0) keepEarlierRows();
    renderScreen(screen, view_, frame_);
    // A frame cut off leaves the terminal showing something the view does not
    // know: the next present repaints it all.
    if (!frame_.empty() && !send(frame_)) forgetView(view_);
    restore_.clear();
    appendRestore(restore_, view_.cursorRow, view_.cursorColumn);
    prepareRestore(restore_);
  }
  // The frame is out: a suspend that came while it was held happens now.
  holdStops(false);
  stopIfWanted();
}

void TtyTerminal::frameHeld() { holdStops(true); }

bool TtyTerminal::readInput() {
  uint8_t bytes[KeyDecoder::capacity];
  const int n = readArrived(bytes, decoderSpace(decoder_));
  if (n == 0) return false;
  for (int i = 0; i < n && cookedLeft_ > 0; ++i, --cookedLeft_)
    if (bytes[i] == keys::lineFeed) bytes[i] = keys::enter;  // the found modes' ICRNL made Enter a line feed
  feedDecoder(decoder_, bytes, n);
  return true;
}

void TtyTerminal::setCtrlZSuspends(bool suspends) { setSuspendKey(suspends); }

void TtyTerminal::discardKeys() {
  discardTypedBytes();
  forgetKeys();
  cookedLeft_ = 0;
}

bool TtyTerminal::isConsole(FileHandle file) { return isControllingTerminal(static_cast<int>(file)); }

// A screen left blank on black is given back in the terminal's own colours.
// The shell's prompt starts on a line of its own; what the screen shows
// stays. The line end follows the restore, which puts the cursor back where
// the program left it; none while the terminal is the shell's, and a
// terminal whose output is held gets a second, as the restore does.
void TtyTerminal::endProcess(int code) {
  if (!terminalAway()) {
    frame_.clear();
    if (renderBlankAsDefault(shown_, view_, frame_)) send(frame_);
  }
  const bool afterText = view_.cursorColumn > 1 && !terminalAway();
  noteEnding();
  if (!terminalAway()) dropOwedCursorReport();
  giveTerminalBack();
  if (afterText) send("\r\n");
  std::exit(code);
}

}  // namespace console
