// The screen renderer: the Screen to the escape bytes that make a terminal
// show it, sending only what changed since the last frame. It keeps the
// front buffer, what the terminal shows as far as it knows. No system calls:
// a terminal writes the bytes.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen/screen.h"

namespace console {

// How a cell looks on the terminal: an attribute byte, the terminal's own
// default colours, or not known.
constexpr uint16_t defaultColours = 0x100;
constexpr uint16_t unknownLook = 0xFFFF;

struct ShownCell {
  uint8_t character = ' ';
  uint16_t look = unknownLook;
};

// What the terminal shows, as far as the renderer knows: the front buffer.
struct TerminalView {
  int columns = screenColumns;  // the terminal's size
  int rows = screenRows;
  bool trueColour = false;      // 24-bit SGR colours instead of the 16 ANSI ones
  bool backColourErase = true;  // erased and scrolled-in cells take the current background
  // [terminal row - 1][column - 1] for the rows and columns that show the
  // screen (at most 25 x 80).
  ShownCell shown[screenRows][screenColumns];
  // The screen row on the terminal's first row: 1 unless the terminal has
  // fewer than 25 rows.
  int windowTop = 1;
  // The screen's counters at the last render; countersKnown false: nothing
  // known, the next render starts with a clear.
  bool countersKnown = false;
  uint32_t scrollCount = 0;
  uint32_t bellCount = 0;
  uint32_t clearCount = 0;
  // The terminal's cursor (0: not known) and current SGR look.
  int cursorRow = 0;
  int cursorColumn = 0;
  uint16_t look = unknownLook;
  bool cursorShown = false;
};

// Everything on the terminal unknown (start, resize, return from a suspend):
// the next render repaints all of it. Size and colour settings stay.
void forgetView(TerminalView& view);

// Appends to out the bytes that make the terminal show screen: only the
// cells that differ from the view, scrolls as terminal scrolls, a clear as a
// clear, the bells, and the cursor at the screen's cursor. Updates the view.
// Appends nothing when the terminal already shows the screen.
void renderScreen(const Screen& screen, TerminalView& view, std::string& out);

// The screen row shown on the terminal's first row for a terminal of that
// many rows that showed from previousTop: the least movement that keeps the
// cursor's row in sight.
int windowTopFor(int terminalRows, int previousTop, int cursorRow);

// For the program's end: a screen of blanks on black, the look of a
// cleared screen, becomes the terminal's own cleared screen in its default
// colours, on every row it has, so that a light terminal is light again; the
// cursor stays. Any other screen stays as it is: false, nothing appended.
bool renderBlankAsDefault(const Screen& screen, TerminalView& view, std::string& out);

// Appends the bytes that give the terminal back its own look when the
// program lets go of it, whatever the renderer left it in: a sequence cut off
// mid-way cancelled, the colours, the scroll region, the cursor shown, and
// the cursor at the terminal's row and column when known (not 0).
void appendRestore(std::string& out, int terminalRow, int terminalColumn);

}  // namespace console
