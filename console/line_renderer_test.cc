/*
 * Checks the text lines made from screens built by hand, with no terminal involved. For rows that
 * leave, a copy of the screen is scrolled or cleared and both states are handed over; for the end
 * of a run, one screen is rendered with the cursor at different places.
 */
#include "console/line_renderer.h"

#include <string>

#include <gtest/gtest.h>

#include "console/screen.h"
#include "tests/support/screen_writing.h"

namespace console {
namespace {

using testing::writeAt;

TEST(PlainLines, RowsAreWrittenWhenTheyLeaveTheScreen) {
  Screen before;
  writeAt(before, 1, 1, "first   ");
  writeAt(before, 1, 2, "Z\x84hler");
  Screen after = before;
  std::string out;
  renderLeavingRows(before, after, out);
  EXPECT_EQ(out, "") << "nothing left the screen";

  // Both rows leave between the same two states, so one call has to write them in order.
  scrollUp(after);
  scrollUp(after);
  renderLeavingRows(before, after, out);
  EXPECT_EQ(out, "first\nZ\xc3\xa4hler\n");
}

TEST(PlainLines, ClearWritesTheRowsUpToTheLastWithText) {
  Screen before;
  writeAt(before, 1, 1, "a");
  // Row 2 stays blank and must still come out as an empty line, while columns 1 to 4 become
  // leading blanks.
  writeAt(before, 5, 3, "c\x01");
  Screen after = before;
  clearCells(after);
  std::string out;
  renderLeavingRows(before, after, out);
  EXPECT_EQ(out, "a\n\n    c\xe2\x98\xba\n");
}

TEST(PlainLines, EndWritesWhatIsLeftDownToTheCursor) {
  struct {
    int cursorColumn, cursorRow;
    const char* out;
  } const cases[] = {
      {1, 3, "one\ntwo\n"},        // the cursor at the start of the next row adds nothing
      {4, 2, "one\ntwo\n"},
      {3, 4, "one\ntwo\n\n\n"},    // the cursor after text (a prompt's blanks) keeps its row
  };
  for (const auto& c : cases) {
    Screen s;
    writeAt(s, 1, 1, "one\r\ntwo");
    // Set after the text is written, so that the case alone decides where the cursor stands.
    s.cursorColumn = static_cast<uint8_t>(c.cursorColumn);
    s.cursorRow = static_cast<uint8_t>(c.cursorRow);
    std::string out;
    renderRemainingRows(s, out);
    EXPECT_EQ(out, c.out) << c.cursorColumn << "," << c.cursorRow;
  }
}

}  // namespace
}  // namespace console
