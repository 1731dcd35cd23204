/*
 * Changes the cells and keeps the cursor on the screen: putCharacter moves down through lineFeed,
 * which scrolls only from the bottom row.
 */
#include "console/screen.h"

#include <cstring>

namespace console {

void scrollUp(Screen& s) {
  // Source and destination share 23 rows, hence memmove.
  std::memmove(&s.cells[0], &s.cells[1], sizeof(s.cells[0]) * (screenRows - 1));
  for (Cell& c : s.cells[screenRows - 1]) c = {' ', s.textAttribute};
  ++s.scrollCount;
}

// Keeps the column: only a carriage return or a wrap goes back to column 1.
static void lineFeed(Screen& s) {
  if (s.cursorRow == screenRows)
    scrollUp(s);
  else
    ++s.cursorRow;
}

void putCharacter(Screen& s, uint8_t byte) {
  switch (byte) {
    case '\a':
      ++s.bellCount;
      return;
    case '\b':
      if (s.cursorColumn > 1) --s.cursorColumn;
      return;
    case '\r':
      s.cursorColumn = 1;
      return;
    case '\n':
      lineFeed(s);
      return;
    default:
      cellAt(s, s.cursorColumn, s.cursorRow) = {byte, s.textAttribute};
      // Wraps at once: a byte at column 80 of row 25 scrolls immediately, so the column never
      // reaches 81.
      if (s.cursorColumn == screenColumns) {
        s.cursorColumn = 1;
        lineFeed(s);
      } else {
        ++s.cursorColumn;
      }
  }
}

void clearCells(Screen& s) {
  for (auto& row : s.cells)
    for (Cell& c : row) c = {' ', s.textAttribute};
  s.cursorColumn = 1;
  s.cursorRow = 1;
  ++s.clearCount;
}

}  // namespace console
