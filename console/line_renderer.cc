#include "console/line_renderer.h"

#include <algorithm>

#include "console/cp437.h"

namespace console {

namespace {

bool blankCharacter(uint8_t c) { return c == ' ' || c == 0; }

int lastNonBlankRow(const Screen& s) {
  for (int r = screenRows; r >= 1; --r)
    for (int c = 1; c <= screenColumns; ++c)
      if (!blankCharacter(cellAt(s, c, r).character)) return r;
  return 0;
}

void appendRow(const Screen& s, int row, std::string& out) {
  int last = screenColumns;
  while (last > 0 && blankCharacter(cellAt(s, last, row).character)) --last;
  for (int c = 1; c <= last; ++c) appendGlyph(out, cellAt(s, c, row).character);
  out += '\n';
}

}  // namespace

void renderLeavingRows(const Screen& before, const Screen& after, std::string& out) {
  if (after.clearCount != before.clearCount) {
    for (int r = 1, last = lastNonBlankRow(before); r <= last; ++r) appendRow(before, r, out);
    return;
  }
  const uint32_t scrolled = after.scrollCount - before.scrollCount;
  for (int r = 1; r <= static_cast<int>(std::min<uint32_t>(scrolled, screenRows)); ++r) appendRow(before, r, out);
}

void renderRemainingRows(const Screen& s, std::string& out) {
  int last = lastNonBlankRow(s);
  if (s.cursorColumn > 1) last = std::max<int>(last, s.cursorRow);
  for (int r = 1; r <= last; ++r) appendRow(s, r, out);
}

}  // namespace console
