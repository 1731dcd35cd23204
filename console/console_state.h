// The console's own state and the steps that its operations share: the
// screen, the pending scan code, the line buffer and the terminal behind
// them. For the console layer's files only: tools use console.h, the text
// files text_file_seam.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/screen/screen.h"
#include "console/terminal/terminal.h"
#include "console/text_file_seam.h"

namespace console {

struct ConsoleState {
  Screen screen;
  uint8_t pendingScanCode = 0;
  static constexpr int lineBufferSize = 128;
  // The last line typed with its line end, kept for the recall keys.
  char lineBuffer[lineBufferSize] = {};
  // How many bytes of lineBuffer have been written since the previous line
  // was stored; only these can be recalled.
  int heldLength = 0;
  Terminal* terminal = nullptr;
  // What the program does last before it ends, once (the text files' whole
  // lines written out); null for nothing.
  void (*wayOut)() = nullptr;
  bool wayOutTaken = false;
  // Frames: the terminal's frame time, when it was last presented, whether
  // the screen has changed since, and the ring position it saw then.
  int frameMilliseconds = 0;
  int64_t presentedAt = 0;
  bool framePending = false;
  bool frameHeld = false;  // the terminal has been told that a change waits
  uint32_t presentedFirstRow = 0;
  bool leavingRowsOnly = false;       // Terminal::showsLeavingRowsOnly
  bool seenOnlyWhileWaiting = false;  // Terminal::seenOnlyWhileWaiting
};

// The one console of the process.
ConsoleState& consoleState();

// Character output of each byte to the screen; shows nothing yet (apart
// from the rows about to leave the ring, to a terminal that writes each).
void putBytes(std::string_view bytes);

// The screen has changed: shown at once when a frame is due, else at the
// next frame or before the next wait.
void screenChanged();

// Everything on the terminal now: before a wait, a pause, the end.
void showEverything();

// The end of a write operation on the console: the screen changed, and the
// stops acted on.
void endConsoleWrite(const void* caller);

// The next key code, a scan code after a scan key's 0; acts on the
// stops.
uint8_t nextKey(const void* caller);

// actOnStops (text_file_seam.h) for an ending signal and a failed stream only: where the break
// key only ends a wait.
void actOnEndingOrFailure(const void* caller);

// The way out that setWayOut (text_file_seam.h) registered, taken once.
void takeWayOut();

// Ends the process through the terminal, the way out taken first.
[[noreturn]] void endProcess(int code);

}  // namespace console
