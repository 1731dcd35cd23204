#include "console/windows/console_terminal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "console/keys/windows_keys.h"
#include "console/text/cp437.h"
#include "console/windows/break_key.h"

namespace console {

namespace {

// What the console was found in, for the one restore routine, which the
// normal end, exit(), a crash and the closing console all run.
HANDLE consoleInput = INVALID_HANDLE_VALUE;
HANDLE consoleOutput = INVALID_HANDLE_VALUE;
DWORD foundInputMode = 0;
DWORD foundOutputMode = 0;
WORD foundAttributes = 0;
CONSOLE_CURSOR_INFO foundCursor = {25, TRUE};
std::atomic<bool> owning{false};

void restoreConsole() {
  if (!owning.exchange(false)) return;
  SetConsoleMode(consoleInput, foundInputMode);
  SetConsoleMode(consoleOutput, foundOutputMode);
  SetConsoleTextAttribute(consoleOutput, foundAttributes);
  SetConsoleCursorInfo(consoleOutput, &foundCursor);
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
  restoreConsole();
  return EXCEPTION_CONTINUE_SEARCH;
}

HANDLE openConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

bool isConsoleHandle(HANDLE h) {
  DWORD mode;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0;
}

// Keys come as events: no line editing, no echo, the break key to the
// control handler, size changes reported. Quick edit and insert stay as the
// user has them.
DWORD rawInputMode(DWORD found) {
  return (found & (ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE)) | ENABLE_EXTENDED_FLAGS | ENABLE_PROCESSED_INPUT |
         ENABLE_WINDOW_INPUT;
}

constexpr int maximumBells = 5;

}  // namespace

ConsoleTerminal::~ConsoleTerminal() { restoreConsole(); }

bool ConsoleTerminal::takeOver() {
  input_ = openConsole(L"CONIN$");
  output_ = openConsole(L"CONOUT$");
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleMode(input_, &foundInputMode) || !GetConsoleMode(output_, &foundOutputMode) ||
      !GetConsoleScreenBufferInfo(output_, &info)) {
    if (input_ != INVALID_HANDLE_VALUE) CloseHandle(input_);
    if (output_ != INVALID_HANDLE_VALUE) CloseHandle(output_);
    input_ = output_ = INVALID_HANDLE_VALUE;
    return false;
  }
  consoleInput = input_;
  consoleOutput = output_;
  foundAttributes = info.wAttributes;
  GetConsoleCursorInfo(output_, &foundCursor);
  armBreakKey();
  owning = true;
  onConsoleClosing(restoreConsole);
  SetUnhandledExceptionFilter(onCrash);
  std::atexit(restoreConsole);
  if (!SetConsoleMode(input_, rawInputMode(foundInputMode))) {
    restoreConsole();
    return false;
  }
  return true;
}

void ConsoleTerminal::placeScreen(int cursorRow) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output_, &info)) return;
  const SMALL_RECT& w = info.srWindow;
  columns_ = std::clamp(w.Right - w.Left + 1, 1, screenColumns);
  rows_ = std::clamp(w.Bottom - w.Top + 1, 1, screenRows);
  // The screen's rows start at the window's top, lower only as far as it
  // takes to keep the cursor's row in the window.
  int top = w.Top;
  if (cursorRow > rows_) top += cursorRow - rows_;
  origin_ = {w.Left, static_cast<SHORT>(top)};
}

// The screen starts as the console shows it: its cells, colours and cursor,
// so that nothing is cleared and the colours are the console's own.
void ConsoleTerminal::start(Screen& screen) {
  if (started()) return;
  startInput(input_);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(output_, &info)) {
    const SMALL_RECT& w = info.srWindow;
    // Below row 25 of the window the cursor takes the screen's last row.
    const int cursorRow = info.dwCursorPosition.Y - w.Top + 1;
    placeScreen(cursorRow);
    CHAR_INFO cells[screenRows][screenColumns];
    SMALL_RECT area = {origin_.X, origin_.Y, static_cast<SHORT>(origin_.X + columns_ - 1),
                       static_cast<SHORT>(origin_.Y + rows_ - 1)};
    if (ReadConsoleOutputW(output_, &cells[0][0], {screenColumns, screenRows}, {0, 0}, &area)) {
      for (int r = 0; r <= area.Bottom - area.Top; ++r) {
        for (int c = 0; c <= area.Right - area.Left; ++c) {
          const int code = unicodeToCp437(cells[r][c].Char.UnicodeChar);
          Cell& cell = cellAt(screen, c + 1, r + 1);
          cell.character = static_cast<uint8_t>(code < 0 ? ' ' : code);
          cell.attribute = static_cast<uint8_t>(cells[r][c].Attributes & 0xFF);
        }
      }
      for (uint8_t& written : screen.written) written = screenColumns;  // cells set here, not by character output
    }
    const int column = info.dwCursorPosition.X - origin_.X + 1;
    const int row = info.dwCursorPosition.Y - origin_.Y + 1;
    if (column >= 1 && column <= screenColumns && row >= 1 && row <= screenRows) {
      screen.cursorColumn = static_cast<uint8_t>(column);
      screen.cursorRow = static_cast<uint8_t>(row);
    }
  }
  shown_ = screen;
  repaint_ = false;
}

// Only the rows that changed go out, each as one block of cells; the
// attribute byte is the console's own (bit 7 a bright background, which is
// how a PC shows blinking with blinking turned off).
void ConsoleTerminal::paint(const Screen& screen, bool everything) {
  for (int r = 1; r <= rows_; ++r) {
    int first = 1, last = columns_;
    if (!everything) {
      auto unchanged = [&](int c) {
        const Cell &now = cellAt(screen, c, r), &before = cellAt(shown_, c, r);
        return now.character == before.character && now.attribute == before.attribute;
      };
      while (first <= columns_ && unchanged(first)) ++first;
      if (first > columns_) continue;
      while (last > first && unchanged(last)) --last;
    }
    CHAR_INFO cells[screenColumns];
    for (int c = first; c <= last; ++c) {
      const Cell& cell = cellAt(screen, c, r);
      cells[c - first].Char.UnicodeChar = static_cast<WCHAR>(cp437ToUnicode(cell.character));
      cells[c - first].Attributes = cell.attribute;
    }
    SMALL_RECT area = {static_cast<SHORT>(origin_.X + first - 1), static_cast<SHORT>(origin_.Y + r - 1),
                       static_cast<SHORT>(origin_.X + last - 1), static_cast<SHORT>(origin_.Y + r - 1)};
    WriteConsoleOutputW(output_, cells, {static_cast<SHORT>(last - first + 1), 1}, {0, 0}, &area);
  }
}

void ConsoleTerminal::present(const Screen& screen) {
  if (!started()) return;
  noteSizeChanges();  // a new size repaints with this frame
  const bool everything = repaint_;
  repaint_ = false;
  if (everything) placeScreen(screen.cursorRow);
  paint(screen, everything);
  const uint32_t bells = std::min<uint32_t>(screen.bellCount - shown_.bellCount, maximumBells);
  for (uint32_t i = 0; i < bells; ++i) {
    DWORD written;
    WriteConsoleW(output_, L"\a", 1, &written, nullptr);
  }
  const int column = std::min<int>(screen.cursorColumn, columns_);
  const int row = std::min<int>(screen.cursorRow, rows_);
  SetConsoleCursorPosition(output_,
                           {static_cast<SHORT>(origin_.X + column - 1), static_cast<SHORT>(origin_.Y + row - 1)});
  shown_ = screen;
}

namespace {

ConsoleKeyEvent eventOf(const KEY_EVENT_RECORD& k) {
  ConsoleKeyEvent e;
  e.keyDown = k.bKeyDown != 0;
  e.virtualKey = k.wVirtualKeyCode;
  e.scanCode = k.wVirtualScanCode;
  e.character = static_cast<char16_t>(k.uChar.UnicodeChar);
  e.controlKeys = k.dwControlKeyState;
  return e;
}

bool givesKey(const INPUT_RECORD& r, Key& key) {
  return r.EventType == KEY_EVENT && keyOfConsoleEvent(eventOf(r.Event.KeyEvent), key);
}

}  // namespace

void ConsoleTerminal::readEvents() {
  INPUT_RECORD records[64];
  DWORD count = 0;
  DWORD waiting = 0;
  if (!GetNumberOfConsoleInputEvents(input_, &waiting) || waiting == 0) return;
  if (!ReadConsoleInputW(input_, records, std::min<DWORD>(waiting, 64), &count)) return;
  for (DWORD i = 0; i < count; ++i) {
    Key key;
    if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT)
      repaint_ = true;
    else if (givesKey(records[i], key))
      keep(key, std::max<int>(1, records[i].Event.KeyEvent.wRepeatCount));
  }
}

void ConsoleTerminal::noteSizeChanges() {
  INPUT_RECORD records[64];
  DWORD count = 0;
  if (!PeekConsoleInputW(input_, records, 64, &count)) return;
  for (DWORD i = 0; i < count; ++i)
    if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) repaint_ = true;
}

// Looks without taking: a key that only ends a wait stays in the console
// for whoever reads next (the shell, after the program ends). Events before
// it that give no key (releases, focus, the mouse, a new size) are taken.
bool ConsoleTerminal::keyArrived() {
  for (;;) {
    INPUT_RECORD r;
    DWORD count = 0;
    if (!PeekConsoleInputW(input_, &r, 1, &count) || count == 0) break;
    Key key;
    if (givesKey(r, key)) return true;
    ReadConsoleInputW(input_, &r, 1, &count);
    if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) repaint_ = true;
  }
  if (repaint_) present(shown_);
  return breakNoted();
}

bool ConsoleTerminal::readInput() {
  waitForInput();
  readEvents();
  if (repaint_) present(shown_);
  return true;
}

bool ConsoleTerminal::waitForDescriptor(FileHandle file, bool writing, int timeout) {
  const bool ready = HandleTerminal::waitForDescriptor(file, writing, timeout);
  if (repaint_ || (noteSizeChanges(), repaint_)) present(shown_);  // a new size is shown while the file waits
  return ready;
}

void ConsoleTerminal::discardKeys() {
  if (input_ != INVALID_HANDLE_VALUE) FlushConsoleInputBuffer(input_);
  forgetKeys();
}

bool ConsoleTerminal::standardOutputIsConsole() { return isConsoleHandle(GetStdHandle(STD_OUTPUT_HANDLE)); }

bool ConsoleTerminal::standardInputIsConsole() { return isConsoleHandle(GetStdHandle(STD_INPUT_HANDLE)); }

// A file named CON, CONIN$ or CONOUT$ is the console itself.
bool ConsoleTerminal::isConsole(FileHandle file) { return isConsoleHandle(reinterpret_cast<HANDLE>(file)); }

void ConsoleTerminal::endProcess(int code) {
  restoreConsole();
  std::exit(code);
}

}  // namespace console
