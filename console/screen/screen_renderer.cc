#include "console/screen/screen_renderer.h"

#include <algorithm>
#include <cstring>

#include "console/numbers/number_text.h"
#include "console/text/cp437.h"

namespace console {

namespace {

void appendNumber(std::string& out, int n) {
  char digits[maxIntegerText];
  const int length = decimalLength(n);
  putDecimal(digits, n, length);
  out.append(digits, static_cast<size_t>(length));
}

// PC colour number to ANSI colour number: the PC has blue at bit 0, ANSI red.
constexpr int ansiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb pcPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

void appendRgb(std::string& out, const Rgb& c) {
  appendNumber(out, c.r);
  out += ';';
  appendNumber(out, c.g);
  out += ';';
  appendNumber(out, c.b);
}

// A full SGR from a reset, so that nothing the terminal had set lingers.
void appendSgr(std::string& out, uint16_t look, bool trueColour) {
  if (look == defaultColours) {
    out += "\x1b[0m";
    return;
  }
  const int fg = look & 0x0F, bg = (look >> 4) & 0x07;
  out += "\x1b[0;";
  if (trueColour) {
    out += "38;2;";
    appendRgb(out, pcPalette[fg]);
    out += ";48;2;";
    appendRgb(out, pcPalette[bg]);
  } else {
    appendNumber(out, fg < 8 ? 30 + ansiOf[fg] : 90 + ansiOf[fg - 8]);
    out += ';';
    appendNumber(out, 40 + ansiOf[bg]);
  }
  if (look & 0x80) out += ";5";
  out += 'm';
}

uint16_t lookOf(const Screen& s, const Cell& c) {
  return (!s.coloursChosen && c.attribute == startingAttribute) ? defaultColours : c.attribute;
}

// One frame being built: hides the cursor before the first change and keeps
// the view's idea of the terminal's cursor and SGR.
struct Painter {
  TerminalView& view;
  std::string& out;
  bool hidden = false;

  void hide() {
    if (hidden) return;
    out += "\x1b[?25l";
    hidden = true;
    view.cursorShown = false;
  }
  void setLook(uint16_t look) {
    if (view.look == look) return;
    appendSgr(out, look, view.trueColour);
    view.look = look;
  }
  void moveTo(int row, int column) {
    if (view.cursorRow == row && view.cursorColumn == column) return;
    out += "\x1b[";
    if (view.cursorRow == row && view.cursorColumn != 0) {
      appendNumber(out, column);
      out += 'G';
    } else {
      appendNumber(out, row);
      if (column != 1) {
        out += ';';
        appendNumber(out, column);
      }
      out += 'H';
    }
    view.cursorRow = row;
    view.cursorColumn = column;
  }
  void put(int row, int column, ShownCell cell) {
    hide();
    moveTo(row, column);
    setLook(cell.look);
    appendGlyph(out, cell.character);
    view.shown[row - 1][column - 1] = cell;
    // In the last column the terminal holds the cursor there with a wrap
    // pending: take its place as unknown.
    if (column < view.columns)
      view.cursorColumn = column + 1;
    else
      view.cursorRow = view.cursorColumn = 0;
  }
};

ShownCell blankIn(const TerminalView& view, uint16_t look) {
  return {' ', view.backColourErase ? look : defaultColours};
}

void fillRows(TerminalView& view, int firstRow, int count, ShownCell cell) {
  for (int r = firstRow; r < firstRow + count; ++r)
    for (ShownCell& c : view.shown[r - 1]) c = cell;
}

void clearTerminal(Painter& p, int rows, uint16_t look) {
  p.hide();
  p.setLook(look);
  p.out += "\x1b[H\x1b[2J";
  p.view.cursorRow = p.view.cursorColumn = 1;
  fillRows(p.view, 1, rows, blankIn(p.view, look));
}

// Lets the terminal move its rows by shift (up when positive) instead of
// resending them; shift is less than the rows shown.
void scrollTerminal(Painter& p, int rows, int shift, uint16_t look) {
  TerminalView& v = p.view;
  const size_t rowBytes = sizeof v.shown[0];
  p.hide();
  if (shift > 0) {
    const bool taller = v.rows > screenRows;
    if (taller) p.out += "\x1b[1;25r";  // keep the rows below the screen where they are
    v.cursorRow = v.cursorColumn = 0;
    p.moveTo(rows, 1);
    p.setLook(look);  // the new rows come in this background on most terminals
    p.out.append(static_cast<size_t>(shift), '\n');
    if (taller) {
      p.out += "\x1b[r";  // homes the cursor
      v.cursorRow = v.cursorColumn = 1;
    }
    std::memmove(&v.shown[0], &v.shown[shift], rowBytes * static_cast<size_t>(rows - shift));
    fillRows(v, rows - shift + 1, shift, blankIn(v, look));
  } else {
    shift = -shift;
    p.moveTo(1, 1);
    p.setLook(look);
    for (int i = 0; i < shift; ++i) p.out += "\x1bM";  // reverse index on the top row scrolls down
    std::memmove(&v.shown[shift], &v.shown[0], rowBytes * static_cast<size_t>(rows - shift));
    fillRows(v, 1, shift, blankIn(v, look));
  }
}

}  // namespace

void forgetView(TerminalView& view) {
  view.countersKnown = false;
  view.cursorRow = view.cursorColumn = 0;
  view.look = unknownLook;
  view.cursorShown = false;
  for (auto& row : view.shown)
    for (ShownCell& c : row) c = ShownCell{};
}

int windowTopFor(int terminalRows, int previousTop, int cursorRow) {
  if (terminalRows >= screenRows || terminalRows <= 0) return 1;
  int top = previousTop;
  if (cursorRow < top) top = cursorRow;
  if (cursorRow > top + terminalRows - 1) top = cursorRow - terminalRows + 1;
  return std::clamp(top, 1, screenRows - terminalRows + 1);
}

void renderScreen(const Screen& screen, TerminalView& view, std::string& out) {
  const int rows = std::min(view.rows, screenRows);
  const int columns = std::min(view.columns, screenColumns);
  if (rows <= 0 || columns <= 0) return;
  Painter p{view, out};

  const int top = windowTopFor(view.rows, view.windowTop, screen.cursorRow);
  const uint16_t bottomLook = lookOf(screen, cellAt(screen, columns, top + rows - 1));
  int shift = 0;
  bool clear = !view.countersKnown || screen.clearCount != view.clearCount;
  if (!clear) {
    shift = (top - view.windowTop) + static_cast<int>(screen.scrollCount - view.scrollCount);
    if (shift >= rows || -shift >= rows) clear = true;  // nothing on the terminal is of use
  }
  if (clear)
    clearTerminal(p, rows, bottomLook);
  else if (shift != 0)
    scrollTerminal(p, rows, shift, shift > 0 ? bottomLook : lookOf(screen, cellAt(screen, columns, top)));
  view.windowTop = top;

  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const Cell& cell = cellAt(screen, c, top + r - 1);
      const ShownCell want{cell.character, lookOf(screen, cell)};
      const ShownCell& have = view.shown[r - 1][c - 1];
      if (have.character != want.character || have.look != want.look) p.put(r, c, want);
    }
  }

  if (view.countersKnown) {
    uint32_t bells = std::min<uint32_t>(screen.bellCount - view.bellCount, 5);
    out.append(bells, '\x07');
  }

  const int cursorRow = std::clamp(screen.cursorRow - top + 1, 1, rows);
  const int cursorColumn = std::min<int>(screen.cursorColumn, columns);
  if (!view.cursorShown || view.cursorRow != cursorRow || view.cursorColumn != cursorColumn) {
    p.moveTo(cursorRow, cursorColumn);
    if (!view.cursorShown) {
      out += "\x1b[?25h";
      view.cursorShown = true;
    }
  }

  view.countersKnown = true;
  view.scrollCount = screen.scrollCount;
  view.bellCount = screen.bellCount;
  view.clearCount = screen.clearCount;
}

bool renderBlankAsDefault(const Screen& screen, TerminalView& view, std::string& out) {
  for (int r = 1; r <= screenRows; ++r)
    for (int c = 1; c <= screenColumns; ++c) {
      const Cell& cell = cellAt(screen, c, r);
      if (cell.character != ' ' || (cell.attribute & 0x70) != 0) return false;
    }
  Painter p{view, out};
  p.hide();
  p.setLook(defaultColours);
  // Line by line: a terminal may keep an erased screen in its scrollback,
  // but never an erased line.
  for (int r = 1; r <= view.rows; ++r) {
    p.moveTo(r, 1);
    out += "\x1b[2K";
  }
  fillRows(view, 1, std::min(view.rows, screenRows), ShownCell{' ', defaultColours});
  const int rows = std::min(view.rows, screenRows);
  p.moveTo(std::clamp(screen.cursorRow - view.windowTop + 1, 1, rows),
           std::min<int>(screen.cursorColumn, view.columns));
  out += "\x1b[?25h";
  view.cursorShown = true;
  return true;
}

// The reset saves the cursor around the scroll region's, which homes it.
void appendRestore(std::string& out, int terminalRow, int terminalColumn) {
  out +=
      "\x18\x1b[0m\x1b"
      "7\x1b[r\x1b"
      "8\x1b[?25h";
  if (terminalRow <= 0 || terminalColumn <= 0) return;
  out += "\x1b[";
  appendNumber(out, terminalRow);
  out += ';';
  appendNumber(out, terminalColumn);
  out += 'H';
}

}  // namespace console
