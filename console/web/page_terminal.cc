#include "console/web/page_terminal.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>

#include "console/keys/keys.h"

// The page's side (page_terminal.js).
extern "C" {
// behind: the rows that scrolled off, sent after the screen they left.
void page_write(const char* bytes, size_t count, int behind);
int page_take_input(uint8_t* buffer, int room);
// Tells the page that the program waits for any key.
void page_awaits_key();
// Yields to the page for timeout milliseconds (-1: no limit), ending early
// when it has bytes for the program if forInput; 1 when it has.
int page_wait(int timeout, int forInput);
}

namespace console {

PageTerminal::PageTerminal() { stopLatch_ = &breakLatch_; }

void PageTerminal::start(Screen& screen) {
  view_.columns = screenColumns;
  view_.rows = screenRows;
  forgetView(view_);
  written_ = {screen.firstRow, screen.clearCount};
}

namespace {

// Drops the oldest of the lines beyond the rows the scrollback keeps.
void keepLastRows(std::string& lines, int rows) {
  size_t at = lines.size();
  for (int n = 0; n <= rows; ++n) {
    if (at == 0) return;
    at = lines.rfind('\n', at - 1);
    if (at == std::string::npos) return;
  }
  lines.erase(0, at + 1);
}

}  // namespace

void PageTerminal::present(const Screen& screen) {
  presented_ = &screen;
  renderScrolledOffRows(screen, written_, leftRows_);
  if (leftRows_.size() > 2 * scrollbackRows * screenColumns) keepLastRows(leftRows_, scrollbackRows);
}

void PageTerminal::flush() { send(); }

// The rows, in their last state, written from the top of a blanked screen
// and then pushed up off it by line feeds on the bottom row, where xterm.js
// keeps what leaves the top; then the screen drawn anew. The erase does not
// push the rows shown before: those that left are among the lines, the
// others are drawn again. All of it as one synchronized update, so that the
// page never draws the screen blanked or the rows on their way up.
void PageTerminal::sendLeftRows() {
  keepLastRows(leftRows_, scrollbackRows);
  frame_ += "\x1b[?2026h\x1b[?25l\x1b[0m\x1b[r\x1b[H\x1b[2J";
  int lines = 0;
  for (const char c : leftRows_) {
    if (c == '\n') {
      frame_ += "\r\n";
      ++lines;
    } else {
      frame_ += c;
    }
  }
  leftRows_.clear();
  frame_ += "\x1b[25H";
  frame_.append(static_cast<size_t>(std::min(lines, screenRows - 1)), '\n');
  forgetView(view_);
  renderScreen(*presented_, view_, frame_);
  frame_ += "\x1b[?2026l";
}

// The screen first, as the page shows it at once; the rows that left go up
// behind it after, since xterm.js takes a few milliseconds for every
// hundred rows that a long report sends: the page takes them in once the
// screen is drawn.
void PageTerminal::send() {
  if (presented_ == nullptr) return;
  frame_.clear();
  // Drawn whole: a scroll by line feeds would push the rows as they were
  // last drawn, not as they left.
  if (!leftRows_.empty()) forgetView(view_);
  renderScreen(*presented_, view_, frame_);
  if (!frame_.empty()) page_write(frame_.data(), frame_.size(), 0);
  if (!leftRows_.empty()) {
    frame_.clear();
    sendLeftRows();
    page_write(frame_.data(), frame_.size(), 1);
  }
  presented_ = nullptr;
}

int64_t PageTerminal::milliseconds() { return static_cast<int64_t>(emscripten_get_now()); }

bool PageTerminal::awaitInput(int timeout) {
  send();
  return page_wait(timeout, 1) != 0;
}

bool PageTerminal::takeInput() {
  uint8_t bytes[KeyDecoder::capacity];
  const int n = page_take_input(bytes, decoderSpace(decoder_));
  if (n == 0) return false;
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    // No signal carries Ctrl-C here: the byte is the break key wherever it comes.
    if (bytes[i] == keys::ctrlC) {
      breakPending_ = true;
      breakLatch_ = 1;
    } else {
      bytes[kept++] = bytes[i];
    }
  }
  feedDecoder(decoder_, bytes, kept);
  lastByteAt_ = milliseconds();
  return true;
}

bool PageTerminal::nextKey(Key& key) {
  if (haveAhead_) {
    key = ahead_;
    haveAhead_ = false;
    return true;
  }
  for (;;) {
    const bool timedOut = milliseconds() - lastByteAt_ >= escapeTimeoutMilliseconds;
    const Decoded d = decodeKey(decoder_, timedOut, key);
    if (d == Decoded::key) return true;
    if (!takeInput()) {
      if (d == Decoded::empty) return false;
      // The rest of a sequence, or the Esc key once its time is up.
      const int left = static_cast<int>(lastByteAt_ + escapeTimeoutMilliseconds - milliseconds());
      if (left > 0) awaitInput(left);
    }
  }
}

// The page runs once, so that keys typed meanwhile are there to be seen.
bool PageTerminal::keyWaiting() {
  if (breakPending_ || haveAhead_) return true;
  page_wait(0, 1);
  takeInput();
  haveAhead_ = !breakPending_ && nextKey(ahead_);
  return breakPending_ || haveAhead_;
}

KeyRead PageTerminal::readKey() {
  for (;;) {
    takeInput();
    if (takeBreak()) return {true, {}};
    Key k;
    if (nextKey(k)) return {false, k};
    awaitInput(-1);
  }
}

void PageTerminal::waitForKey() {
  if (keyWaiting()) return;
  send();
  page_awaits_key();
  while (!keyWaiting()) awaitInput(-1);
}

bool PageTerminal::takeBreak() {
  const bool pending = breakPending_;
  breakPending_ = false;
  return pending;
}

// The page's files are in memory and always ready; without a file the wait
// is a pause that keys end.
bool PageTerminal::waitForDescriptor(FileHandle file, bool, int timeout) {
  if (file != noFile) return true;
  awaitInput(timeout);
  return false;
}

void PageTerminal::discardKeys() {
  while (takeInput()) clearDecoder(decoder_);
  clearDecoder(decoder_);
  haveAhead_ = false;
}

void PageTerminal::sleep(uint16_t milliseconds) {
  send();
  page_wait(milliseconds, 0);
}

// The page learns the code from the program's exit and offers a new start.
void PageTerminal::endProcess(int code) {
  send();
  std::exit(code);
}

}  // namespace console
