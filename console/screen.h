// The 80 x 25 cell screen of the console: what each cell holds, where the
// cursor is, and the PC character output rule that changes it. Pure data and
// logic; a Terminal (terminal.h) shows it.
#pragma once

#include <cstdint>

namespace console {

constexpr int screenColumns = 80;
constexpr int screenRows = 25;

// The attribute that a screen which cannot be read back is taken to start in:
// light grey on black.
constexpr uint8_t startingAttribute = 0x07;

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = startingAttribute;
};

struct Screen {
  Cell cells[screenRows][screenColumns];  // [row - 1][column - 1]
  uint8_t cursorColumn = 1;               // 1..80
  uint8_t cursorRow = 1;                  // 1..25
  uint8_t textAttribute = startingAttribute;
  // False until a tool sets a colour: until then the starting attribute is
  // shown in the terminal's own default colours, so a tool that sets none
  // looks native in any colour theme.
  bool coloursChosen = false;
  // Counters that only grow, so that a renderer can tell what happened since
  // it last looked: scrolls (to shift instead of resending every cell) and
  // bells (to sound them in order with the text), clears.
  uint32_t scrollCount = 0;
  uint32_t bellCount = 0;
  uint32_t clearCount = 0;
};

// Cell at a 1-based column and row.
inline Cell& cellAt(Screen& s, int column, int row) { return s.cells[row - 1][column - 1]; }
inline const Cell& cellAt(const Screen& s, int column, int row) { return s.cells[row - 1][column - 1]; }

// Character output: bell, backspace, carriage return, line feed, or the byte
// into the cell at the cursor, wrapping at column 80 and scrolling at row 25.
void putCharacter(Screen& s, uint8_t byte);

// Every cell a blank in the current attribute; cursor to column 1, row 1.
void clearCells(Screen& s);

// Rows 2-25 up by one, row 25 blank in the current attribute.
void scrollUp(Screen& s);

}  // namespace console
