#include "console/console.h"

#include <cstdlib>

#include "console/base/return_address.h"
#include "console/console_state.h"
#include "console/failure_report.h"
#include "console/system/process.h"

namespace console {

namespace {

ConsoleState state;

[[noreturn]] void actOnBreak() {
  Terminal& t = currentTerminal();
  t.discardKeys();
  state.pendingScanCode = 0;
  // From a script, standard output holds the tool's lines only.
  if (reportsOnStandardError())
    writeToStandardError("^C\n");
  else
    putBytes("^C\r\n");
  endProcess(255);
}

void presentNow() {
  Terminal& t = currentTerminal();
  t.present(state.screen);
  if (state.frameMilliseconds != 0) state.presentedAt = t.milliseconds();
  state.framePending = false;
  state.frameHeld = false;
  state.presentedFirstRow = state.screen.firstRow;
}

// Presented only before rows would drop out unseen, and before every wait,
// not after every write.
bool presentsWhenDue() { return state.leavingRowsOnly || state.seenOnlyWhileWaiting; }

// A terminal that writes every row as it leaves is presented before rows
// that it has not seen drop out of the ring.
void keepRowsFor(uint32_t moreRows) {
  if (state.frameMilliseconds == 0 &&
      state.screen.firstRow - state.presentedFirstRow + moreRows > static_cast<uint32_t>(leftRowsKept))
    presentNow();
}

// Out of line, as most writes have no padding.
[[gnu::noinline]] void putBlanks(int count) {
  static constexpr char blanks[] = "                                ";
  constexpr int chunk = sizeof blanks - 1;
  for (; count > 0; count -= chunk) putBytes({blanks, static_cast<size_t>(count < chunk ? count : chunk)});
}

}  // namespace

ConsoleSink consoleSink;

// --- Shared with the console's other files ------------------------------------

ConsoleState& consoleState() { return state; }

Terminal& currentTerminal() {
  if (state.terminal == nullptr) state.terminal = &processTerminal();
  return *state.terminal;
}

namespace {

// The text in parts, each presented before the next would let rows drop out
// unseen.
[[gnu::noinline]] void putBytesInParts(std::string_view bytes) {
  for (;;) {
    // As many bytes as rows may still leave unseen: a byte scrolls one at
    // most. Presented first when the text would not fit, so that a line
    // goes in whole.
    keepRowsFor(static_cast<uint32_t>(bytes.size() < leftRowsKept ? bytes.size() : leftRowsKept));
    const size_t room = leftRowsKept - (state.screen.firstRow - state.presentedFirstRow);
    if (bytes.size() <= room) {
      putText(state.screen, bytes);
      return;
    }
    putText(state.screen, bytes.substr(0, room));
    bytes.remove_prefix(room);
  }
}

}  // namespace

void putBytes(std::string_view bytes) {
  state.framePending = true;
  // Nearly always without a terminal: the text fits in the rows that may
  // still leave unseen.
  if (state.frameMilliseconds != 0 ||
      state.screen.firstRow - state.presentedFirstRow + bytes.size() <= static_cast<size_t>(leftRowsKept)) {
    putText(state.screen, bytes);
    return;
  }
  putBytesInParts(bytes);
}

void screenChanged() {
  state.framePending = true;
  if (presentsWhenDue()) return;  // keepRowsFor presents it in time
  if (state.frameMilliseconds == 0 || currentTerminal().milliseconds() - state.presentedAt >= state.frameMilliseconds) {
    presentNow();
  } else if (!state.frameHeld) {
    state.frameHeld = true;
    currentTerminal().frameHeld();
  }
}

void showEverything() {
  if (state.framePending) presentNow();
  currentTerminal().flush();
}

void actOnEndingOrFailure(const void* caller) {
  Terminal& t = currentTerminal();
  if (const uint16_t failure = t.streamFailure())
    stopWithErrorAt(failure, caller,
                    {t.inputFailed() ? FailedFile::standardInput : FailedFile::standardOutput, {}, nullptr});
  if (const int signal = t.endingSignal()) endProcess(128 + signal);
}

void actOnStops(const void* caller) {
  // The terminal is there after the first write: only a check of the latch.
  Terminal& t = state.terminal != nullptr ? *state.terminal : currentTerminal();
  if (!t.stopsNoted()) return;  // nearly always: no call at all
  if (t.takeBreak()) actOnBreak();
  actOnEndingOrFailure(caller);
}

void endConsoleWrite(const void* caller) {
  // Without a terminal nothing is presented here: no call for every line.
  if (presentsWhenDue())
    state.framePending = true;
  else
    screenChanged();
  actOnStops(caller);
}

uint8_t nextKey(const void* caller) {
  if (state.pendingScanCode != 0) {
    uint8_t scan = state.pendingScanCode;
    state.pendingScanCode = 0;
    actOnStops(caller);
    return scan;
  }
  showEverything();
  KeyRead k = currentTerminal().readKey();
  if (k.isBreak) actOnBreak();
  if (k.key.code == 0 && k.key.scan != 0) state.pendingScanCode = k.key.scan;
  actOnStops(caller);
  return k.key.code;
}

void setWayOut(void (*wayOut)()) { state.wayOut = wayOut; }

void takeWayOut() {
  if (state.wayOutTaken) return;
  state.wayOutTaken = true;
  if (state.wayOut != nullptr) state.wayOut();
}

// A terminal's endProcess never returns; the abort only keeps a broken one
// from running on past the end.
void endProcess(int code) {
  showEverything();
  takeWayOut();
  currentTerminal().endProcess(code);
  std::abort();
}

// --- Start and end -----------------------------------------------------------

void initConsole() { initConsole(processTerminal()); }

void initConsoleOnStreams() { initConsole(streamTerminal()); }

void initConsole(Terminal& t) {
  state = ConsoleState{};
  state.terminal = &t;
  t.start(state.screen);
  state.frameMilliseconds = t.frameMilliseconds();
  state.leavingRowsOnly = state.frameMilliseconds == 0 && t.showsLeavingRowsOnly();
  state.seenOnlyWhileWaiting = state.frameMilliseconds == 0 && t.seenOnlyWhileWaiting();
  state.presentedAt = t.milliseconds() - state.frameMilliseconds;  // the first write is shown at once
  state.presentedFirstRow = state.screen.firstRow;
  Screen& s = state.screen;
  s.textAttribute = cellAt(s, s.cursorColumn, s.cursorRow).attribute & 0x7F;
  s.coloursChosen = false;
}

// What the screen still holds is shown first: a standard output that fails
// then makes this a failure end after all.
[[gnu::noinline]] void exitProgram(int code) {
  showEverything();
  currentTerminal().finishScreen();
  actOnEndingOrFailure(CONSOLE_RETURN_ADDRESS());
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
  screenChanged();
}

void clearScreen() {
  // A terminal seen only while the program waits sees each clear on its own.
  if (state.seenOnlyWhileWaiting)
    presentNow();
  else
    keepRowsFor(screenRows);
  clearCells(state.screen);
  screenChanged();
}

// Looking at the keyboard is waiting for the user: the screen is there in full.
bool keyPressed() {
  showEverything();
  return state.pendingScanCode != 0 || currentTerminal().keyWaiting();
}

// The break key ends the wait like a key; an ending signal ends the program.
[[gnu::noinline]] void waitForKeyPress() {
  showEverything();
  if (state.pendingScanCode == 0) currentTerminal().waitForKey();
  actOnEndingOrFailure(CONSOLE_RETURN_ADDRESS());
}

[[gnu::noinline]] uint8_t readKey() { return nextKey(CONSOLE_RETURN_ADDRESS()); }

[[gnu::noinline]] void pause(uint16_t milliseconds) {
  showEverything();
  currentTerminal().sleep(milliseconds);
  actOnEndingOrFailure(CONSOLE_RETURN_ADDRESS());
}

void showPendingOutput() { showEverything(); }

void showDueOutput() {
  if (state.framePending && currentTerminal().milliseconds() - state.presentedAt >= state.frameMilliseconds)
    presentNow();
}

const Screen& consoleScreen() { return state.screen; }

// --- The console as a sink ---------------------------------------------------

void ConsoleSink::write(int padding, std::string_view text, const void* caller) {
  if (padding > 0) putBlanks(padding);
  putBytes(text);
  endConsoleWrite(caller);
}

void writeConsoleBytes(std::string_view bytes, const void* caller) {
  putBytes(bytes);
  endConsoleWrite(caller);
}

}  // namespace console
