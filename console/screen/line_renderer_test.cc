#include "console/screen/line_renderer.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "console/screen/screen.h"
#include "tests/support/screen_writing.h"

namespace console {

// A way by its name in the tests' names and messages.
void PrintTo(const LineRendererWay& way, std::ostream* out) { *out << way.name; }

namespace {

using test_support::writeAt;

// Every test by every way of rendering that this build has.
class PlainLines : public ::testing::TestWithParam<LineRendererWay> {
 protected:
  void renderLeavingRows(const Screen& s, LinesWritten& written, std::string& out) {
    GetParam().renderLeavingRows(s, written, out);
  }
  void renderRemainingRows(const Screen& s, std::string& out) { GetParam().renderRemainingRows(s, out); }
};

TEST_P(PlainLines, RowsAreWrittenWhenTheyLeaveTheScreen) {
  Screen s;
  writeAt(s, 1, 1, "first   ");
  writeAt(s, 1, 2, "Z\x84hler");
  LinesWritten written{s.firstRow, s.clearCount};
  std::string out;
  renderLeavingRows(s, written, out);
  EXPECT_EQ(out, "") << "nothing left the screen";

  scrollUp(s);
  scrollUp(s);
  renderLeavingRows(s, written, out);
  EXPECT_EQ(out, "first\nZ\xc3\xa4hler\n");
  renderLeavingRows(s, written, out);
  EXPECT_EQ(out, "first\nZ\xc3\xa4hler\n") << "each row once";
}

// A row is converted by runs of plain characters: a glyph of its own at any
// place in a run, and a row that ends inside one, come out whole.
TEST_P(PlainLines, GlyphsAnywhereInARow) {
  const struct {
    char byte;
    const char* utf8;
  } glyphs[] = {{'\x84', "\xc3\xa4"}, {'\x7f', "\xe2\x8c\x82"}, {'\x1f', "\xe2\x96\xbc"}};
  for (const auto& glyph : glyphs) {
    for (const int length : {1, 8, 15, 16, 17, 20, 33, 64, 79, 80}) {
      for (int at = 0; at < length; ++at) {
        SCOPED_TRACE(::testing::Message() << "length " << length << " at " << at);
        std::string text(length, 'a');
        for (int i = 0; i < length; ++i) text[i] = static_cast<char>('!' + (i * 5) % 90);
        std::string expected = text;
        text[at] = glyph.byte;
        expected.replace(at, 1, glyph.utf8);
        Screen s;
        writeAt(s, 1, 1, text);
        LinesWritten written{s.firstRow, s.clearCount};
        scrollUp(s);
        std::string out;
        renderLeavingRows(s, written, out);
        EXPECT_EQ(out, expected + "\n");
      }
    }
  }
}

// A frame may come after more rows have scrolled by than the screen holds:
// those kept are all written, the older ones are gone.
TEST_P(PlainLines, RowsKeptAreWrittenAfterManyScrolls) {
  Screen s;
  LinesWritten written{s.firstRow, s.clearCount};
  for (int i = 1; i <= ringRows; ++i) writeAt(s, 1, screenRows, "line " + std::to_string(i) + "\r\n");
  // ringRows rows left: the 24 blank rows that stood above, then the lines;
  // the last leftRowsKept of them are there to write.
  const int lastLeft = ringRows - (screenRows - 1);
  std::string expected;
  for (int i = lastLeft - leftRowsKept + 1; i <= lastLeft; ++i) expected += "line " + std::to_string(i) + "\n";
  std::string out;
  renderLeavingRows(s, written, out);
  EXPECT_EQ(out, expected);
}

TEST_P(PlainLines, ClearWritesTheRowsUpToTheLastWithText) {
  Screen s;
  writeAt(s, 1, 1, "a");
  writeAt(s, 5, 3, "c\x01");
  LinesWritten written{s.firstRow, s.clearCount};
  clearCells(s);
  std::string out;
  renderLeavingRows(s, written, out);
  EXPECT_EQ(out, "a\n\n    c\xe2\x98\xba\n");
}

TEST_P(PlainLines, RowsScrolledOffBeforeAClearAreWrittenWhole) {
  Screen s;
  writeAt(s, 1, 1, "gone");
  LinesWritten written{s.firstRow, s.clearCount};
  scrollUp(s);
  scrollUp(s);  // "gone" and a blank row leave
  writeAt(s, 1, 2, "b");
  clearCells(s);
  writeAt(s, 1, 1, "stays");
  std::string out;
  renderLeavingRows(s, written, out);
  EXPECT_EQ(out, "gone\n\n\nb\n");
}

TEST_P(PlainLines, EndWritesWhatIsLeftDownToTheCursor) {
  struct {
    int cursorColumn, cursorRow;
    const char* out;
    // clang-format off
  } const cases[] = {
      {1, 3, "one\ntwo\n"},        // the cursor at the start of the next row adds nothing
      {4, 2, "one\ntwo\n"},
      {3, 4, "one\ntwo\n\n\n"},    // the cursor after text (a prompt's blanks) keeps its row
  };
  // clang-format on
  for (const auto& c : cases) {
    Screen s;
    writeAt(s, 1, 1, "one\r\ntwo");
    s.cursorColumn = static_cast<uint8_t>(c.cursorColumn);
    s.cursorRow = static_cast<uint8_t>(c.cursorRow);
    std::string out;
    renderRemainingRows(s, out);
    EXPECT_EQ(out, c.out) << c.cursorColumn << "," << c.cursorRow;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, PlainLines, ::testing::ValuesIn(lineRendererWays().begin(), lineRendererWays().end()),
                         [](const ::testing::TestParamInfo<LineRendererWay>& way) {
                           return std::string(way.param.name);
                         });

}  // namespace
}  // namespace console
