#include "console/windows/stream_terminal.h"

#include <string_view>

#include "console/windows/line_ends.h"

namespace console {

void WindowsStreamTerminal::start(Screen& screen) {
  if (started()) return;
  startLines(screen);
  startInput(GetStdHandle(STD_INPUT_HANDLE));
  output_ = GetStdHandle(STD_OUTPUT_HANDLE);
}

// The screen's lines end with CR LF, as every text line a tool writes on
// Windows.
uint16_t WindowsStreamTerminal::writeBlock(const char* bytes, size_t count) {
  return writeWithCrLf({bytes, count}, [this](std::string_view piece) -> uint16_t {
    while (!piece.empty()) {
      const FileTransfer r = writeSomeTo(reinterpret_cast<FileHandle>(output_), piece.data(), piece.size());
      if (r.status == FileTransfer::failed) return r.error;
      piece.remove_prefix(r.count);
    }
    return 0;
  });
}

bool WindowsStreamTerminal::byteReady() {
  if (inputEnded_) return true;
  const HANDLE in = input();
  switch (GetFileType(in)) {
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      // A pipe whose writer has gone has ended: a read finds that out.
      return !PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr) || available > 0;
    }
    case FILE_TYPE_CHAR: return WaitForSingleObject(in, 0) == WAIT_OBJECT_0;
    default: return true;  // a file: a byte, or its end, is always there
  }
}

void WindowsStreamTerminal::readByte() {
  uint8_t b;
  const FileTransfer r = inputEnded_ ? FileTransfer{} : readSomeOf(reinterpret_cast<FileHandle>(input()), &b, 1);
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

bool WindowsStreamTerminal::keptDecoded() {
  Key k;
  if (!decoded(k)) return false;
  keep(k);
  return true;
}

bool WindowsStreamTerminal::keyArrived() {
  if (inputEnded_) return true;  // every key from now on is Enter
  while (byteReady() && !inputEnded_) {
    readByte();
    if (keptDecoded()) return true;
  }
  return inputEnded_;
}

bool WindowsStreamTerminal::readInput() {
  if (keptDecoded()) return true;
  if (inputEnded_) return false;
  readByte();
  return true;
}

}  // namespace console
