#include "console/windows/stream_terminal.h"

#include "console/windows/break_key.h"
#include "console/keys/keys.h"

namespace console {

void WindowsStreamTerminal::start(Screen& screen) {
  if (started_) return;
  started_ = true;
  startLines(screen);
  input_ = GetStdHandle(STD_INPUT_HANDLE);
  output_ = GetStdHandle(STD_OUTPUT_HANDLE);
  armBreakKey();
}

uint16_t WindowsStreamTerminal::writeBlock(const char* bytes, size_t count) {
  while (count > 0) {
    const FileTransfer r = writeSomeTo(reinterpret_cast<FileHandle>(output_), bytes, count);
    if (r.status == FileTransfer::failed) return r.error;
    bytes += r.count;
    count -= r.count;
  }
  return 0;
}

bool WindowsStreamTerminal::byteReady() {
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

void WindowsStreamTerminal::readByte() {
  uint8_t b;
  const FileTransfer r = inputEnded_ ? FileTransfer{} : readSomeOf(reinterpret_cast<FileHandle>(input_), &b, 1);
  if (inputEnded_ || r.status != FileTransfer::done || r.count == 0) {
    // A keyboard that fails, unlike one that ends, must not pass for Enter
    // after Enter: a name typed half would name another file.
    if (r.status == FileTransfer::failed) inputError_ = r.error;
    inputEnded_ = true;
    return;
  }
  feedByte(decoder_, b);
}

bool WindowsStreamTerminal::decoded(Key& key) {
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

bool WindowsStreamTerminal::keyWaiting() {
  if (breakNoted() || haveAhead_) return true;
  if (!started_) return false;
  if (inputEnded_) return true;  // every key from now on is Enter
  while (byteReady() && !inputEnded_) {
    readByte();
    if (decoded(ahead_)) return haveAhead_ = true;
  }
  return inputEnded_;
}

void WindowsStreamTerminal::waitForKey() {
  if (!started_) return;
  while (!keyWaiting()) {
    const HANDLE waits[2] = {input_, breakEvent()};
    // A pipe's handle is no waitable object for its data: look again soon.
    WaitForMultipleObjects(2, waits, FALSE, GetFileType(input_) == FILE_TYPE_PIPE ? 10 : INFINITE);
  }
}

KeyRead WindowsStreamTerminal::readKey() {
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

bool WindowsStreamTerminal::takeBreak() { return takeBreakNote(); }

}  // namespace console
