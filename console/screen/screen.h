// The 80 x 25 cell screen of the console: what each cell holds, where the
// cursor is, and the PC character output rule that changes it. Pure data and
// logic; a Terminal (terminal.h) shows it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace console {

constexpr int screenColumns = 80;
constexpr int screenRows = 25;
// Rows that left the screen (scrolled off the top, or cleared away) stay
// readable until this many more have left, so that the rows can still be
// written out as lines when a frame comes after several scrolls. Without a
// terminal the rows are rendered before they would drop out: the more the
// ring keeps, the more rows a render takes at once.
constexpr int leftRowsKept = 103;
constexpr int ringRows = screenRows + leftRowsKept;
static_assert((ringRows & (ringRows - 1)) == 0, "ring positions wrap with the 32-bit counter");

// The attribute that a screen which cannot be read back is taken to start in:
// light grey on black.
constexpr uint8_t startingAttribute = 0x07;

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = startingAttribute;
};

struct Screen {
  // The rows in a ring, so that a scroll moves no cells: row 1 is at ring
  // position firstRow, the rows that left before it at the positions before.
  Cell rows[ringRows][screenColumns];
  uint32_t firstRow = 0;  // grows by one a scroll and by a screen a clear
  // For each ring position, how many cells from the left the operations
  // below have written since they blanked the row: the cells beyond are
  // blanks in the attribute they were blanked in, which the scroll and the
  // line renderer rely on. Whatever else sets a cell counts it as written.
  uint8_t written[ringRows] = {};
  uint8_t cursorColumn = 1;  // 1..80
  uint8_t cursorRow = 1;     // 1..25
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
  // firstRow right after the last clear: the rows it cleared away are the
  // screen's rows before that position.
  uint32_t lastClearRow = 0;
};

// The cells of a ring position (firstRow + row - 1 for a row on the screen).
inline Cell* ringRow(Screen& s, uint32_t position) { return s.rows[position % ringRows]; }
inline const Cell* ringRow(const Screen& s, uint32_t position) { return s.rows[position % ringRows]; }

// Cell at a 1-based column and row.
inline Cell& cellAt(Screen& s, int column, int row) {
  return ringRow(s, s.firstRow + static_cast<uint32_t>(row - 1))[column - 1];
}
inline const Cell& cellAt(const Screen& s, int column, int row) {
  return ringRow(s, s.firstRow + static_cast<uint32_t>(row - 1))[column - 1];
}

// Character output: bell, backspace, carriage return, line feed, or the byte
// into the cell at the cursor, wrapping at column 80 and scrolling at row 25.
void putCharacter(Screen& s, uint8_t byte);
// The same for each byte of a text.
void putText(Screen& s, std::string_view text);

// Every cell a blank in the current attribute; cursor to column 1, row 1.
// The rows cleared away count as rows that left.
void clearCells(Screen& s);

// Rows 2-25 up by one, row 25 blank in the current attribute; row 1 leaves.
void scrollUp(Screen& s);

// The ways of putting text into cells that this build has, the portable
// one first, each the whole of putText and putCharacter: the ones above
// take the widest, and the tests hold each against the portable one.
struct ScreenWay {
  const char* name;
  void (*putText)(Screen& s, std::string_view text);
  void (*putCharacter)(Screen& s, uint8_t byte);
};
std::span<const ScreenWay> screenWays();

}  // namespace console
