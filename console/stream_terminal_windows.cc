#include "console/stream_terminal_windows.h"

#include <cstdlib>

#include "console/break_key_windows.h"
#include "console/keys.h"
#include "console/line_renderer.h"

namespace console {

void StreamTerminal::start(Screen& screen) {
  if (started_) return;
  started_ = true;
  written_ = {screen.firstRow, screen.clearCount};
  screen_ = &screen;
  lines_.reserve(blockSize + screenRows * screenColumns * 4);
  input_ = GetStdHandle(STD_INPUT_HANDLE);
  output_ = GetStdHandle(STD_OUTPUT_HANDLE);
  armBreakKey();
}

// A standard output that fails (a reader that has gone, a full disk) takes
// nothing more: the console ends the program with the failure report, which
// then goes to standard error.
void StreamTerminal::send(const std::string& bytes) {
  if (outputError_ != 0) return;
  const char* next = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const FileTransfer r = writeSomeTo(reinterpret_cast<FileHandle>(output_), next, left);
    if (r.status == FileTransfer::failed) {
      outputError_ = r.error;
      return;
    }
    next += r.count;
    left -= r.count;
  }
}

uint16_t StreamTerminal::streamFailure() { return outputError_ != 0 ? outputError_ : inputError_; }

void StreamTerminal::present(const Screen& screen) {
  screen_ = &screen;
  renderLeavingRows(screen, written_, lines_);
  if (lines_.size() >= blockSize) flush();
}

void StreamTerminal::flush() {
  if (lines_.empty()) return;
  send(lines_);
  lines_.clear();
}

bool StreamTerminal::byteReady() {
  if (inputEnded_) return true;
  switch (GetFileType(input_)) {
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      // A pipe whose writer has gone has ended: a read finds that out.
      return !PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr) || available > 0;
    }
    case FILE_TYPE_CHAR:
      return WaitForSingleObject(input_, 0) == WAIT_OBJECT_0;
    default:
      return true;  // a file: a byte, or its end, is always there
  }
}

void StreamTerminal::readByte() {
  uint8_t b;
  const FileTransfer r = inputEnded_ ? FileTransfer{} : readSomeOf(reinterpret_cast<FileHandle>(input_), &b, 1);
  if (inputEnded_ || r.status != FileTransfer::done || r.count == 0) {
    // A keyboard that fails, unlike one that ends, must not pass for Enter
    // after Enter: a name typed half would name another file.
    if (r.status == FileTransfer::failed) inputError_ = r.error;
    inputEnded_ = true;
    return;
  }
  const bool lineFeedAfterReturn = b == keys::lineFeed && afterCarriageReturn_;
  afterCarriageReturn_ = b == keys::enter;
  if (lineFeedAfterReturn) return;
  if (b == keys::lineFeed) b = keys::enter;  // a line end is Enter
  feedDecoder(decoder_, &b, 1);
}

bool StreamTerminal::decoded(Key& key) {
  if (haveAhead_) {
    haveAhead_ = false;
    key = ahead_;
    return true;
  }
  for (;;) {
    switch (decodeKey(decoder_, false, key)) {
      case Decoded::key: return true;
      case Decoded::empty: return false;
      case Decoded::needMore:
        // The rest of a sequence comes with the bytes that are there; a
        // lone Esc is the Esc key.
        if (!byteReady()) {
          Sleep(escapeTimeoutMilliseconds);
          if (!byteReady()) return decodeKey(decoder_, true, key) == Decoded::key;
        }
        readByte();
        if (inputEnded_) return decodeKey(decoder_, true, key) == Decoded::key;
        break;
    }
  }
}

bool StreamTerminal::keyWaiting() {
  if (breakNoted() || haveAhead_) return true;
  if (!started_) return false;
  if (inputEnded_) return true;  // every key from now on is Enter
  while (byteReady() && !inputEnded_) {
    readByte();
    if (decoded(ahead_)) return haveAhead_ = true;
  }
  return inputEnded_;
}

void StreamTerminal::waitForKey() {
  if (!started_) return;
  while (!keyWaiting()) {
    const HANDLE waits[2] = {input_, breakEvent()};
    // A pipe's handle is no waitable object for its data: look again soon.
    WaitForMultipleObjects(2, waits, FALSE, GetFileType(input_) == FILE_TYPE_PIPE ? 10 : INFINITE);
  }
}

KeyRead StreamTerminal::readKey() {
  constexpr KeyRead enter = {false, {keys::enter, 0}};
  for (;;) {
    if (takeBreakNote()) return {true, {}};
    if (!started_) return enter;
    Key k;
    if (decoded(k)) {
      if (k.code == keys::ctrlC && k.scan == 0) return {true, {}};  // Ctrl-C as a byte
      return {false, k};
    }
    if (inputEnded_) return enter;
    readByte();
  }
}

bool StreamTerminal::takeBreak() { return takeBreakNote(); }

void StreamTerminal::finishScreen() {
  if (finished_) return;
  finished_ = true;
  if (screen_ != nullptr) {
    renderLeavingRows(*screen_, written_, lines_);
    renderRemainingRows(*screen_, lines_);
  }
  flush();
}

void StreamTerminal::endProcess(int code) {
  finishScreen();
  std::exit(code);
}

}  // namespace console
