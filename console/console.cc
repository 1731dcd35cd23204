#include "console/console.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/screen.h"
#include "console/terminal.h"
#include "console/textfile.h"

// The linker's start of the executable image: locations in the failure report
// are offsets from it, stable for a build whatever address the image is
// loaded at, and what addr2line expects.
extern "C" const char __executable_start[];

namespace console {

namespace {

constexpr int lineBufferSize = 128;
// The line end takes the last two bytes of the buffer.
constexpr int maxTypedLength = lineBufferSize - 2;

constexpr uint8_t keyCtrlA = 1;
constexpr uint8_t keyCtrlD = 4;
constexpr uint8_t keyCtrlF = 6;
constexpr uint8_t keyBackspace = 8;
constexpr uint8_t keyEnter = 13;
constexpr uint8_t keyCtrlS = 19;
constexpr uint8_t keyCtrlZ = 26;
constexpr uint8_t keyEsc = 27;

struct ConsoleState {
  Screen screen;
  uint8_t pendingScanCode = 0;
  // The last line typed with its line end, kept for the recall keys.
  char lineBuffer[lineBufferSize] = {};
  // How many bytes of lineBuffer have been written since the previous line
  // was stored; only these can be recalled.
  int heldLength = 0;
  Terminal* terminal = nullptr;
};

ConsoleState state;

Terminal& terminal() {
  if (state.terminal == nullptr) state.terminal = &processTerminal();
  return *state.terminal;
}

void putBytes(std::string_view bytes) {
  for (char c : bytes) putCharacter(state.screen, static_cast<uint8_t>(c));
}

// A terminal's endProcess never returns; the abort only keeps a broken one
// from running on past the end.
[[noreturn]] void endProcess(int code) {
  terminal().endProcess(code);
  std::abort();
}

[[noreturn]] void actOnBreak() {
  Terminal& t = terminal();
  t.discardKeys();
  state.pendingScanCode = 0;
  putBytes("^C\r\n");
  t.present(state.screen);
  endProcess(255);
}

void checkBreak() {
  if (terminal().takeBreak()) actOnBreak();
}

void endConsoleWrite() {
  terminal().present(state.screen);
  checkBreak();
}

// Blanks for padding, handed over in pieces so that no width needs a buffer
// of its own size.
constexpr int blankChunk = 256;
struct Blanks {
  char bytes[blankChunk];
  constexpr Blanks() : bytes() {
    for (char& c : bytes) c = ' ';
  }
};
constexpr Blanks blanks;

// One write operation: padding blanks, then the text, to the sink.
void writePadded(TextSink sink, int padding, std::string_view text, const void* caller) {
  if (sink.file == nullptr) {
    for (int i = 0; i < padding; ++i) putCharacter(state.screen, ' ');
    putBytes(text);
    endConsoleWrite();
    return;
  }
  while (padding > 0) {
    int n = padding < blankChunk ? padding : blankChunk;
    appendBytes(*sink.file, {blanks.bytes, static_cast<size_t>(n)}, caller);
    padding -= n;
  }
  appendBytes(*sink.file, text, caller);
  endWriteOperation(*sink.file, caller);
}

void writeRightAligned(TextSink sink, std::string_view text, int16_t width, const void* caller) {
  int length = static_cast<int>(text.size());
  writePadded(sink, width > length ? width - length : 0, text, caller);
}

uint8_t nextKey() {
  if (state.pendingScanCode != 0) {
    uint8_t scan = state.pendingScanCode;
    state.pendingScanCode = 0;
    checkBreak();
    return scan;
  }
  KeyRead k = terminal().readKey();
  if (k.isBreak) actOnBreak();
  if (k.key.code == 0 && k.key.scan != 0) state.pendingScanCode = k.key.scan;
  checkBreak();
  return k.key.code;
}

enum class LineEnd : uint8_t { enter, endOfFile };

// Console line input with its editing; the typed text lands in lineBuffer
// followed by CR LF, its length in length.
LineEnd typeLine(bool ctrlZEnds, int& length) {
  length = 0;
  auto append = [&](char c) {
    state.lineBuffer[length++] = c;
    if (length > state.heldLength) state.heldLength = length;
    putCharacter(state.screen, static_cast<uint8_t>(c));
  };
  auto removeLast = [&] {
    --length;
    putBytes("\b \b");
  };
  auto recallable = [&] {
    return length < maxTypedLength && length < state.heldLength &&
           static_cast<uint8_t>(state.lineBuffer[length]) >= 32;
  };
  for (;;) {
    uint8_t code = nextKey();
    if (code == 0) {
      // An extended key: its scan code is read and dropped.
      if (state.pendingScanCode != 0) nextKey();
      continue;
    }
    switch (code) {
      case keyBackspace:
      case keyCtrlS:
        if (length > 0) removeLast();
        break;
      case keyEsc:
      case keyCtrlA:
        while (length > 0) removeLast();
        break;
      case keyCtrlD:
        if (recallable()) append(state.lineBuffer[length]);
        break;
      case keyCtrlF:
        while (recallable()) append(state.lineBuffer[length]);
        break;
      case keyEnter:
      case keyCtrlZ:
        if (code == keyCtrlZ && !ctrlZEnds) break;
        putBytes("\r\n");
        terminal().present(state.screen);
        state.lineBuffer[length] = '\r';
        state.lineBuffer[length + 1] = '\n';
        state.heldLength = length + 2;
        return code == keyEnter ? LineEnd::enter : LineEnd::endOfFile;
      default:
        if (code >= 32 && length < maxTypedLength) append(static_cast<char>(code));
        break;
    }
    // The echo of each key is shown before the next is awaited.
    terminal().present(state.screen);
  }
}

Text typedText(int length, uint8_t maxLength) {
  return Text(std::string_view(state.lineBuffer, length < maxLength ? length : maxLength));
}

void appendHex4(char*& out, uint32_t v) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) *out++ = digits[(v >> shift) & 0xF];
}

void writeToStandardOutput(std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report to; the exit code still tells
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

// --- Start and end -----------------------------------------------------------

void initConsole() { initConsole(processTerminal()); }

void initConsole(Terminal& t) {
  state = ConsoleState{};
  state.terminal = &t;
  t.start(state.screen);
  Screen& s = state.screen;
  s.textAttribute = cellAt(s, s.cursorColumn, s.cursorRow).attribute & 0x7F;
  s.coloursChosen = false;
}

void exitProgram(int code) { endProcess(code); }

[[gnu::noinline]] void stopWithError(int code) { stopWithErrorAt(code, __builtin_return_address(0)); }

void stopWithErrorAt(int code, const void* location) {
  uintptr_t offset = reinterpret_cast<uintptr_t>(location) - reinterpret_cast<uintptr_t>(__executable_start);
  char report[64];
  char* out = report;
  const char prefix[] = "Runtime error ";
  std::memcpy(out, prefix, sizeof prefix - 1);
  out += sizeof prefix - 1;
  unsigned number = static_cast<unsigned>(code) % 1000;
  *out++ = static_cast<char>('0' + number / 100);
  *out++ = static_cast<char>('0' + number / 10 % 10);
  *out++ = static_cast<char>('0' + number % 10);
  std::memcpy(out, " at ", 4);
  out += 4;
  appendHex4(out, static_cast<uint32_t>(offset >> 16) & 0xFFFF);
  *out++ = ':';
  appendHex4(out, static_cast<uint32_t>(offset) & 0xFFFF);
  std::memcpy(out, ".\r\n", 3);
  out += 3;
  std::string_view text(report, static_cast<size_t>(out - report));

  // The break key is disarmed by now: a break pending does not turn the
  // report into a ^C and the exit code into 255. And a standard output whose
  // reader has gone loses the report, not the exit code to SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  Terminal& t = terminal();
  if (t.standardOutputIsConsole()) {
    putBytes(text);
    t.present(state.screen);
  } else {
    writeToStandardOutput(text);
  }
  endProcess(code);
}

// --- Screen and keyboard -----------------------------------------------------

void setForeground(uint8_t colour) {
  if (colour & 0xF0) colour = (colour & 0x0F) | 0x80;
  Screen& s = state.screen;
  s.textAttribute = static_cast<uint8_t>((s.textAttribute & 0x70) | colour);
  s.coloursChosen = true;
}

void setBackground(uint8_t colour) {
  Screen& s = state.screen;
  s.textAttribute = static_cast<uint8_t>((s.textAttribute & 0x8F) | ((colour & 7) << 4));
  s.coloursChosen = true;
}

void moveCursor(uint8_t column, uint8_t row) {
  if (column < 1 || column > screenColumns || row < 1 || row > screenRows) return;
  state.screen.cursorColumn = column;
  state.screen.cursorRow = row;
  // Shown at once, so that a key wait that follows has the cursor in place.
  terminal().present(state.screen);
}

void clearScreen() {
  clearCells(state.screen);
  terminal().present(state.screen);
}

bool keyPressed() { return state.pendingScanCode != 0 || terminal().keyWaiting(); }

void waitForKeyPress() {
  if (state.pendingScanCode == 0) terminal().waitForKey();
}

uint8_t readKey() { return nextKey(); }

void pause(uint16_t milliseconds) { terminal().sleep(milliseconds); }

Text readLine(uint8_t maxLength) {
  int length = 0;
  typeLine(false, length);
  return typedText(length, maxLength);
}

bool readLineOrEnd(Text& line, uint8_t maxLength) {
  int length = 0;
  LineEnd end = typeLine(true, length);
  line = typedText(length, maxLength);
  return end == LineEnd::enter;
}

const Screen& consoleScreen() { return state.screen; }

Terminal& currentTerminal() { return terminal(); }

// --- Formatted output --------------------------------------------------------

void writeText(TextSink sink, std::string_view text, int16_t width) {
  writeRightAligned(sink, text, width, __builtin_return_address(0));
}

void writeChar(TextSink sink, char character, int16_t width) {
  writePadded(sink, width > 1 ? width - 1 : 0, {&character, 1}, __builtin_return_address(0));
}

void writeInteger(TextSink sink, int32_t value, int16_t width) {
  char digits[maxIntegerText];
  int n = formatInteger(value, digits);
  writeRightAligned(sink, {digits, static_cast<size_t>(n)}, width, __builtin_return_address(0));
}

void writeReal(TextSink sink, Extended value, int16_t width, int16_t decimals) {
  char digits[maxRealText];
  int n = formatReal(value, decimals, digits);
  writeRightAligned(sink, {digits, static_cast<size_t>(n)}, width, __builtin_return_address(0));
}

void writeLineEnd(TextSink sink) { writePadded(sink, 0, "\r\n", __builtin_return_address(0)); }

void writeConsoleBytes(std::string_view bytes) {
  putBytes(bytes);
  endConsoleWrite();
}

}  // namespace console
