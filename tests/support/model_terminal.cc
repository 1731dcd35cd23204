/*
 * Turns a byte stream into a grid of cells and compares that grid with a Screen. Feed sorts the
 * bytes: printable ones go to put, escape sequences to escape, which hands colours on to sgr.
 * Cursor, scroll margins, current colours and a waiting wrap carry over from one feed to the next,
 * but a half-received sequence or character does not, so each call must carry whole ones. After
 * feeding, showsScreen checks the grid against what expectedLook derives from the attributes.
 */
#include "tests/support/model_terminal.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/text/cp437.h"

namespace console::test_support {

void ModelTerminal::feed(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t c = static_cast<uint8_t>(bytes[i]);
    if (c == 0x1b) {
      i = escape(bytes, i);
    } else if (c == '\n') {
      // A line feed keeps the column and cancels a waiting wrap, which would otherwise move down a
      // second time.
      pendingWrap_ = false;
      lineFeed();
      ++i;
    } else if (c == 0x07) {
      ++bells;
      ++i;
    } else if (c >= 0x20) {
      char32_t cp = 0;
      // The lead byte gives the length, and the mask strips its length bits. E2 96 88: length 3,
      // E2 & 0F = 2, then 2 << 6 | 16 = 96, then 96 << 6 | 08 = 2588, all in hex.
      int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      cp = len == 1 ? c : c & (0x7F >> len);
      for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<uint8_t>(bytes[i + k]) & 0x3F);
      put(cp);
      i += static_cast<size_t>(len);
    } else {
      ADD_FAILURE() << "unexpected control byte " << int(c);
      ++i;
    }
  }
}

void ModelTerminal::put(char32_t cp) {
  // Filling the last column leaves the cursor there; the wrap waits for the next character. So
  // writing the bottom right cell does not scroll by itself.
  if (pendingWrap_) {
    pendingWrap_ = false;
    cursorColumn = 1;
    lineFeed();
  }
  // The terminal may be larger than the screen. The slip is only noted here, and showsScreen
  // reports it.
  if (cursorColumn > screenColumns || cursorRow > screenRows) wroteOutsideScreen = true;
  grid_[cursorRow - 1][cursorColumn - 1] = {cp, fg_, bg_, blink_};
  if (cursorColumn == columns_)
    pendingWrap_ = true;
  else
    ++cursorColumn;
}

void ModelTerminal::lineFeed() {
  if (cursorRow == bottom_) {
    // With margins 2 and 4, old rows 3 and 4 become 2 and 3 and row 4 is blank. Erasing before
    // inserting puts the rows below the margin back in their places.
    grid_.erase(grid_.begin() + (top_ - 1));
    grid_.insert(grid_.begin() + (bottom_ - 1), std::vector<ModelCell>(columns_, blank()));
  } else if (cursorRow < rows_) {
    ++cursorRow;
  }
}

void ModelTerminal::reverseIndex() {
  if (cursorRow == top_) {
    grid_.erase(grid_.begin() + (bottom_ - 1));
    grid_.insert(grid_.begin() + (top_ - 1), std::vector<ModelCell>(columns_, blank()));
  } else if (cursorRow > 1) {
    --cursorRow;
  }
}

// Takes i at the Esc and returns the index after the sequence. A cut-off sequence returns the end,
// which stops feed's loop.
size_t ModelTerminal::escape(std::string_view b, size_t i) {
  if (i + 1 >= b.size()) {
    ADD_FAILURE() << "Esc at the end of a frame";
    return b.size();
  }
  if (b[i + 1] == 'M') {
    reverseIndex();
    return i + 2;
  }
  if (b[i + 1] != '[') {
    ADD_FAILURE() << "unexpected escape " << b[i + 1];
    return i + 2;
  }
  size_t j = i + 2;
  bool question = j < b.size() && b[j] == '?';
  if (question) ++j;
  std::vector<int> p;
  std::string digits;
  while (j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';')) {
    if (b[j] == ';') {
      p.push_back(digits.empty() ? 0 : std::stoi(digits));
      digits.clear();
    } else {
      digits += b[j];
    }
    ++j;
  }
  // The last parameter has no semicolon after it. "3;7" stores 3 in the loop and 7 here; a bare
  // sequence leaves p empty, which sgr takes as a reset.
  if (!digits.empty() || !p.empty()) p.push_back(digits.empty() ? 0 : std::stoi(digits));
  if (j >= b.size()) {
    ADD_FAILURE() << "sequence cut off";
    return b.size();
  }
  const char final = b[j];
  // A missing parameter and a 0 both give the default, so "0;5H" means row 1, column 5.
  auto param = [&](size_t k, int otherwise) { return k < p.size() && p[k] != 0 ? p[k] : otherwise; };
  if (question) {
    if (p == std::vector<int>{25} && final == 'l')
      cursorVisible = false;
    else if (p == std::vector<int>{25} && final == 'h')
      cursorVisible = true;
    else
      ADD_FAILURE() << "unexpected private mode";
    return j + 1;
  }
  switch (final) {
    case 'H':
      cursorRow = std::min(param(0, 1), rows_);
      cursorColumn = std::min(param(1, 1), columns_);
      pendingWrap_ = false;
      break;
    case 'G':
      cursorColumn = std::min(param(0, 1), columns_);
      pendingWrap_ = false;
      break;
    case 'J':
      // Only the whole-screen erase is accepted. The cursor stays, and blank() uses the current
      // colours when bce_ is set, so colours chosen before the erase matter.
      EXPECT_EQ(param(0, 0), 2);
      for (auto& row : grid_)
        for (ModelCell& c : row) c = blank();
      break;
    case 'K':
      EXPECT_EQ(param(0, 0), 2);
      for (ModelCell& c : grid_[cursorRow - 1]) c = blank();
      break;
    case 'r':
      top_ = param(0, 1);
      bottom_ = std::min(param(1, rows_), rows_);
      // Setting the margins also sends the cursor home, so the sender has to position it again.
      cursorRow = cursorColumn = 1;
      pendingWrap_ = false;
      break;
    case 'm': sgr(p); break;
    default: ADD_FAILURE() << "unexpected final " << final;
  }
  return j + 1;
}

void ModelTerminal::sgr(const std::vector<int>& p) {
  if (p.empty()) {
    fg_ = 39, bg_ = 49, blink_ = false;
    return;
  }
  for (size_t k = 0; k < p.size(); ++k) {
    const int v = p[k];
    if (v == 0) {
      fg_ = 39, bg_ = 49, blink_ = false;
    } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
      fg_ = v;
    } else if (v >= 40 && v <= 47) {
      bg_ = v;
    } else if (v == 5) {
      blink_ = true;
    } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
      (v == 38 ? fg_ : bg_) = rgbFlag | p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
      // Skips the parameters just used: 38;2;170;85;0 gives 0xAA5500. Otherwise the 2 would be
      // read as a code of its own and fail the test.
      k += 4;
    } else {
      ADD_FAILURE() << "unexpected SGR " << v;
    }
  }
}

namespace {

// Indexed by the PC colour, where bit 0 is blue and bit 2 red; SGR numbers have these two the
// other way round. So 1 gives 34 and 4 gives 31.
constexpr int ansiForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
constexpr int rgbOf[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace

ModelCell expectedLook(const Screen& s, const Cell& c, bool trueColour) {
  ModelCell m;
  m.glyph = cp437ToUnicode(c.character);
  // Until colours are chosen, the plain attribute must show in the terminal's own defaults, 39 and
  // 49.
  if (!s.coloursChosen && c.attribute == 0x07) return m;
  const int fg = c.attribute & 15, bg = (c.attribute >> 4) & 7;
  m.fg = trueColour ? rgbFlag | rgbOf[fg] : ansiForeground[fg];
  // The background has three bits, as the top one is blink. Attribute 0x1F gives foreground 97 and
  // background 34 + 10 = 44.
  m.bg = trueColour ? rgbFlag | rgbOf[bg] : ansiForeground[bg] + 10;
  m.blink = (c.attribute & 0x80) != 0;
  return m;
}

::testing::AssertionResult showsScreen(const ModelTerminal& m, const Screen& s, const TerminalView& v) {
  const int rows = std::min(v.rows, screenRows), columns = std::min(v.columns, screenColumns);
  const int top = v.windowTop;
  // A terminal with fewer rows shows a part of the screen, and that part must contain the cursor.
  if (s.cursorRow < top || s.cursorRow > top + rows - 1)
    return ::testing::AssertionFailure() << "cursor row " << int(s.cursorRow) << " outside the window from " << top;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const ModelCell want = expectedLook(s, cellAt(s, c, top + r - 1), v.trueColour);
      const ModelCell& have = m.at(c, r);
      // A space shows neither foreground nor blink, so the renderer may leave both as they were;
      // its background must still match.
      const bool blank = want.glyph == U' ';
      if (have.glyph != want.glyph || have.bg != want.bg ||
          (!blank && (have.fg != want.fg || have.blink != want.blink)))
        return ::testing::AssertionFailure()
               << "terminal cell " << c << "," << r << " shows U+" << std::hex << uint32_t(have.glyph) << " fg "
               << have.fg << " bg " << have.bg << ", wanted U+" << uint32_t(want.glyph) << " fg " << want.fg << " bg "
               << want.bg << std::dec;
    }
  }
  // Screen row 10 in a window from row 4 is terminal row 7. A cursor right of a narrow terminal is
  // expected in its last column.
  const int cursorRow = s.cursorRow - top + 1, cursorColumn = std::min<int>(s.cursorColumn, columns);
  if (m.cursorRow != cursorRow || m.cursorColumn != cursorColumn || !m.cursorVisible)
    return ::testing::AssertionFailure() << "cursor at " << m.cursorColumn << "," << m.cursorRow << " (visible "
                                         << m.cursorVisible << "), wanted " << cursorColumn << "," << cursorRow;
  if (m.wroteOutsideScreen) return ::testing::AssertionFailure() << "wrote beyond 80 x 25";
  return ::testing::AssertionSuccess();
}

}  // namespace console::test_support
