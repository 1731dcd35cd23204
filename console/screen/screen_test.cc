#include "console/screen/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace console {
namespace {

std::string rowText(const Screen& s, int row) {
  std::string text;
  for (int c = 1; c <= screenColumns; ++c) text += static_cast<char>(cellAt(s, c, row).character);
  return text;
}

// Byte after byte, as the portable way puts them: the plain rule.
void put(Screen& s, std::string_view bytes) {
  for (char c : bytes) screenWays().front().putCharacter(s, static_cast<uint8_t>(c));
}

struct CursorCase {
  const char* name;
  int column, row;  // cursor before
  std::string_view bytes;
  int endColumn, endRow;
  uint32_t scrolls;
};

TEST(Screen, CharacterOutputMovesTheCursor) {
  const CursorCase cases[] = {
      {"bell stays", 7, 3, "\a", 7, 3, 0},
      {"backspace", 7, 3, "\b", 6, 3, 0},
      {"backspace in column 1", 1, 3, "\b", 1, 3, 0},
      {"carriage return", 40, 3, "\r", 1, 3, 0},
      {"line feed keeps column", 40, 3, "\n", 40, 4, 0},
      {"line feed on row 25 scrolls", 40, 25, "\n", 40, 25, 1},
      {"printable", 1, 1, "ab", 3, 1, 0},
      {"wrap after column 80", 80, 3, "x", 1, 4, 0},
      {"column 80 of row 25 scrolls at once", 80, 25, "x", 1, 25, 1},
      {"byte 0 is a character", 5, 5, std::string_view("\0", 1), 6, 5, 0},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    s.cursorColumn = static_cast<uint8_t>(c.column);
    s.cursorRow = static_cast<uint8_t>(c.row);
    put(s, c.bytes);
    EXPECT_EQ(s.cursorColumn, c.endColumn);
    EXPECT_EQ(s.cursorRow, c.endRow);
    EXPECT_EQ(s.scrollCount, c.scrolls);
  }
}

// Text goes in by runs of characters; it must come out as byte after byte
// would, by every way this build has: control bytes at every place in a
// run, runs across the right edge, from every column near it.
TEST(Screen, TextAsAWholeEqualsByteAfterByte) {
  std::string texts[] = {std::string(300, 'x'), "", "", ""};
  for (int i = 0; i < 120; ++i) texts[1] += static_cast<char>(i % 7 == 3 ? "\a\b\n\r"[i % 4] : 'a' + i % 26);
  for (int i = 0; i < 200; ++i) texts[2] += static_cast<char>(i % 11 == 5 ? '\r' : i % 13 == 6 ? 1 : 0x80 + i % 100);
  // Runs of every length up to past two of the widest steps, each ended
  // by a line end or another byte below 14.
  for (int run = 1; run <= 40; ++run)
    texts[3] += std::string(run, static_cast<char>('A' + run % 26)) + (run % 3 ? "\r\n" : "\x0c");
  for (const ScreenWay& way : screenWays())
    for (const std::string& text : texts) {
      for (int column : {1, 2, 70, 73, 74, 79, 80}) {
        SCOPED_TRACE(::testing::Message() << way.name << ", column " << column);
        Screen whole, bytes;
        whole.cursorColumn = bytes.cursorColumn = static_cast<uint8_t>(column);
        whole.cursorRow = bytes.cursorRow = 24;
        whole.textAttribute = bytes.textAttribute = 0x1E;
        way.putText(whole, text);
        put(bytes, text);
        for (int r = 1; r <= screenRows; ++r)
          for (int c = 1; c <= screenColumns; ++c) {
            ASSERT_EQ(cellAt(whole, c, r).character, cellAt(bytes, c, r).character) << c << "," << r;
            ASSERT_EQ(cellAt(whole, c, r).attribute, cellAt(bytes, c, r).attribute) << c << "," << r;
          }
        EXPECT_EQ(whole.cursorColumn, bytes.cursorColumn);
        EXPECT_EQ(whole.cursorRow, bytes.cursorRow);
        EXPECT_EQ(whole.scrollCount, bytes.scrollCount);
        EXPECT_EQ(whole.bellCount, bytes.bellCount);
      }
    }
}

// Every cell of the ring, the written counts and the cursor as byte after
// byte leaves them.
void expectSameScreens(const Screen& whole, const Screen& bytes) {
  for (int p = 0; p < ringRows; ++p) {
    for (int c = 0; c < screenColumns; ++c) {
      ASSERT_EQ(whole.rows[p][c].character, bytes.rows[p][c].character) << "ring row " << p << ", cell " << c;
      ASSERT_EQ(whole.rows[p][c].attribute, bytes.rows[p][c].attribute) << "ring row " << p << ", cell " << c;
    }
    ASSERT_EQ(whole.written[p], bytes.written[p]) << "ring row " << p;
  }
  EXPECT_EQ(whole.firstRow, bytes.firstRow);
  EXPECT_EQ(whole.cursorColumn, bytes.cursorColumn);
  EXPECT_EQ(whole.cursorRow, bytes.cursorRow);
  EXPECT_EQ(whole.scrollCount, bytes.scrollCount);
  EXPECT_EQ(whole.bellCount, bytes.bellCount);
}

// A report's lines from column 1 of the bottom row go in a line at a time;
// anything that is no such line must still come out as byte after byte,
// by every way.
TEST(Screen, LinesAtTheBottomEqualByteAfterByte) {
  std::string everyLength;
  for (int length = 0; length <= 81; ++length)
    everyLength += std::string(length, static_cast<char>('a' + length % 26)) + "\r\n";
  std::string highBytes;
  for (int i = 0; i < 40; ++i) highBytes += std::string(i, static_cast<char>(0x80 + i * 3)) + "\r\n";
  const struct {
    const char* name;
    std::string text;
    int column, row;
    uint8_t attribute;
  } cases[] = {
      {"lines of every length, past the row's end", everyLength, 1, 25, 0x07},
      {"in a colour chosen", everyLength, 1, 25, 0x1E},
      {"empty lines", "\r\n\r\n\r\n", 1, 25, 0x07},
      {"a short text", "ab\r\n", 1, 25, 0x07},
      {"bytes above 7F", highBytes, 1, 25, 0x4F},
      {"a control byte inside a line", " Block 01   74\b\bZeichen\r\n Block 02\a  74 Zeichen\r\n", 1, 25, 0x07},
      {"bytes below 14 that are characters", std::string(" tab\there\x0c and \0 zero\r\nnext\r\n", 29), 1, 25, 0x07},
      {"a line end of LF alone or CR alone", "first\nsecond\rthird\r\n\n\r\r\nlast", 1, 25, 0x07},
      {"ending inside a line", "\r\n !!!! Block 5 doppelt belegt !!!!\r\n\r\n Block 05   74 Zeic", 1, 25, 0x07},
      {"ending on CR", std::string(40, 'x') + "\r", 1, 25, 0x07},
      {"not at column 1", everyLength, 5, 25, 0x07},
      {"not at the bottom row", everyLength, 1, 10, 0x07},
  };
  for (const ScreenWay& way : screenWays())
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(way.name) + ": " + c.name);
      Screen whole, bytes;
      for (Screen* s : {&whole, &bytes}) {
        // Rows written and scrolled by before, so that the ring's rows come round with text in them.
        for (int i = 0; i < ringRows + 7; ++i) put(*s, std::string(static_cast<size_t>(i * 7 % 81), 'o') + "\r\n");
        s->cursorColumn = static_cast<uint8_t>(c.column);
        s->cursorRow = static_cast<uint8_t>(c.row);
        s->textAttribute = c.attribute;
      }
      way.putText(whole, c.text);
      put(bytes, c.text);
      expectSameScreens(whole, bytes);
    }
}

// A row that scrolls in is blank in the attribute of the scroll, whatever
// the row held when it last stood in the ring and in whatever attribute it
// was blanked then; by every way.
TEST(Screen, RowsScrolledInAreBlankInTheAttributeOfTheScroll) {
  for (const ScreenWay& way : screenWays()) {
    SCOPED_TRACE(way.name);
    Screen s;
    s.cursorRow = screenRows;
    const uint8_t attributes[] = {0x07, 0x1E, 0x07, 0x4F};
    for (int line = 0; line < 3 * ringRows; ++line) {
      s.textAttribute = attributes[line / 50 % 4];
      way.putText(s, std::string(static_cast<size_t>(line * 13 % 81), static_cast<char>('A' + line % 26)) + "\r\n");
      for (int c = 1; c <= screenColumns; ++c) {
        ASSERT_EQ(cellAt(s, c, screenRows).character, ' ') << "line " << line << ", column " << c;
        ASSERT_EQ(cellAt(s, c, screenRows).attribute, s.textAttribute) << "line " << line << ", column " << c;
      }
    }
  }
}

TEST(Screen, ControlBytesLeaveCellsAlone) {
  Screen s;
  put(s, "abc\b\b\a\r\n");
  EXPECT_EQ(rowText(s, 1).substr(0, 4), "abc ");
  EXPECT_EQ(s.bellCount, 1u);
  EXPECT_EQ(rowText(s, 2), std::string(80, ' '));
}

TEST(Screen, ScrollMovesRowsUpAndBlanksRow25InTheCurrentAttribute) {
  Screen s;
  s.cursorRow = 24;
  put(s, "first\r\nsecond");
  s.textAttribute = 0x1E;
  s.cursorColumn = 80;
  put(s, "!");  // column 80 of row 25
  EXPECT_EQ(rowText(s, 23).substr(0, 5), "first");
  EXPECT_EQ(rowText(s, 24).substr(0, 6), "second");
  EXPECT_EQ(cellAt(s, 80, 24).character, '!');
  EXPECT_EQ(cellAt(s, 80, 24).attribute, 0x1E);
  EXPECT_EQ(cellAt(s, 1, 24).attribute, startingAttribute);
  for (int c = 1; c <= screenColumns; ++c) {
    EXPECT_EQ(cellAt(s, c, 25).character, ' ');
    EXPECT_EQ(cellAt(s, c, 25).attribute, 0x1E);
  }
}

TEST(Screen, WritesUseTheCurrentAttribute) {
  Screen s;
  put(s, "a");
  s.textAttribute = 0x4F;
  put(s, "b");
  EXPECT_EQ(cellAt(s, 1, 1).attribute, startingAttribute);
  EXPECT_EQ(cellAt(s, 2, 1).attribute, 0x4F);
}

TEST(Screen, ClearBlanksEveryCellAndHomesTheCursor) {
  Screen s;
  put(s, "text");
  s.cursorRow = 20;
  s.textAttribute = 0x17;
  clearCells(s);
  EXPECT_EQ(s.cursorColumn, 1);
  EXPECT_EQ(s.cursorRow, 1);
  EXPECT_EQ(s.clearCount, 1u);
  for (int r = 1; r <= screenRows; ++r)
    for (int c = 1; c <= screenColumns; ++c) {
      ASSERT_EQ(cellAt(s, c, r).character, ' ');
      ASSERT_EQ(cellAt(s, c, r).attribute, 0x17);
    }
}

}  // namespace
}  // namespace console
