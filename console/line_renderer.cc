#include "console/line_renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "console/cp437.h"

namespace console {

namespace {

bool blankCharacter(uint8_t c) { return c == ' ' || c == 0; }

// The cells of a row up to the last that is not blank. Four at a time from
// the right, as a row is mostly the blanks behind its text: masked with
// DF, a blank (20) and a zero both come to 0, and the attributes drop out.
int usedLength(const Cell* row) {
  constexpr Cell m = {0xDF, 0};
  constexpr uint64_t mask = std::bit_cast<uint64_t>(std::array<Cell, 4>{m, m, m, m});
  int last = screenColumns;
  for (uint64_t cells; last >= 4; last -= 4) {
    std::memcpy(&cells, row + last - 4, sizeof cells);
    if ((cells & mask) != 0) break;
  }
  while (last > 0 && blankCharacter(row[last - 1].character)) --last;
  return last;
}

bool blankRow(const Cell* row) { return usedLength(row) == 0; }

int lastNonBlankRow(const Screen& s) {
  for (int r = screenRows; r >= 1; --r)
    if (!blankRow(&cellAt(s, 1, r))) return r;
  return 0;
}

// One row as a line, built whole and appended at once.
void appendRow(const Cell* row, std::string& out) {
  const int last = usedLength(row);
  char line[screenColumns * 4 + 1];
  int n = 0;
  for (int c = 0; c < last; ++c) {
    const uint8_t b = row[c].character;
    if (b >= 0x20 && b < 0x7F)
      line[n++] = static_cast<char>(b);  // ASCII is its own glyph
    else
      n += glyphUtf8(b, line + n);
  }
  line[n++] = '\n';
  out.append(line, static_cast<size_t>(n));
}

}  // namespace

void renderLeavingRows(const Screen& screen, LinesWritten& written, std::string& out) {
  // Counted from the first row not yet written.
  uint32_t count = screen.firstRow - written.firstRow;
  if (count > static_cast<uint32_t>(leftRowsKept)) count = leftRowsKept;  // the older ones are gone
  const uint32_t from = screen.firstRow - count;
  // The blank rows at the bottom of the screen cleared last are no lines.
  uint32_t skipFrom = count, skipTo = count;
  const uint32_t clearedAt = screen.lastClearRow - from;
  if (screen.clearCount != written.clearCount && clearedAt >= static_cast<uint32_t>(screenRows) && clearedAt <= count) {
    skipTo = clearedAt;
    skipFrom = clearedAt;
    while (skipFrom > clearedAt - screenRows && blankRow(ringRow(screen, from + skipFrom - 1))) --skipFrom;
  }
  for (uint32_t i = 0; i < count; ++i)
    if (i < skipFrom || i >= skipTo) appendRow(ringRow(screen, from + i), out);
  written.firstRow = screen.firstRow;
  written.clearCount = screen.clearCount;
}

void renderRemainingRows(const Screen& s, std::string& out) {
  int last = lastNonBlankRow(s);
  if (s.cursorColumn > 1) last = std::max<int>(last, s.cursorRow);
  for (int r = 1; r <= last; ++r) appendRow(&cellAt(s, 1, r), out);
}

}  // namespace console
