/*
 * Queues scripted keys on a fake terminal, has readLine or readLineOrEnd consume them, then
 * compares the delivered text with what the screen shows. The two are checked apart because the
 * length limit cuts the text and not the echo. Recall reads what earlier calls left in the shared
 * line buffer, so the order of the calls within a test matters.
 */
#include "console/line_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/text/text.h"
#include "tests/support/console_test.h"
#include "tests/support/fake_terminal.h"

namespace console {
namespace {

using namespace std::literals;
using test_support::ConsoleTest;
using test_support::FakeTerminal;
using test_support::padded;
using test_support::typeScript;

TEST(ConsoleLine, Editing) {
  struct Case {
    const char* name;
    // Each leaves its text and a CR LF in the line buffer. After "hello", typing "xy" overwrites
    // two bytes and Ctrl-F appends "llo", stopping at the CR because it is below 32.
    std::vector<std::string_view> earlier;  // lines typed before, each ended with Enter
    std::string_view script;
    std::string_view text;
    std::string_view echo;  // the row of the line as it stays on the screen
    // The default is above the 126 characters a line can hold, so it cuts nothing.
    uint8_t maxLength = 255;
  };
  // clang-format off
  const Case cases[] = {
      {"plain", {}, "abc\r", "abc", "abc"},
      {"enter on an empty line", {}, "\r", "", ""},
      {"backspace erases", {}, "abc\b\bd\r", "ad", "ad"},
      {"ctrl-s erases", {}, "ab\x13" "c\r", "ac", "ac"},
      {"backspace on an empty line", {}, "\b\bx\r", "x", "x"},
      {"esc clears the line", {}, "abc\x1b" "de\r", "de", "de"},
      {"ctrl-a clears the line", {}, "abc\x01xy\r", "xy", "xy"},
      {"scan keys add nothing, scan codes included", {}, "a\0Hb\0\x3B\r"sv, "ab", "ab"},
      {"other control codes ignored", {}, "a\t\x1a\x02\n" "b\r", "ab", "ab"},
      {"127 and high bytes typed", {}, "\x7f\x84\xff\r", "\x7f\x84\xff", "\x7f\x84\xff"},
      {"result cut, echo whole", {}, "abcdef\r", "abc", "abcdef", 3},
      {"ctrl-f recalls the previous line", {"hello"}, "\x06\r", "hello", "hello"},
      {"ctrl-d recalls one character", {"hello"}, "\x04\x04\r", "he", "he"},
      {"recall from the typing position", {"hello"}, "xy\x06\r", "xyllo", "xyllo"},
      {"recall stops at the line end", {"ab"}, "\x06\x04\x04\r", "ab", "ab"},
      {"recall what this line typed and removed", {"ab"}, "vwxyz\x1b\x06\r", "vwxyz", "vwxyz"},
      {"nothing beyond what the buffer held since the previous line", {"abcdefgh", "ab"},
       "abcd\x04\x06\r", "abcd", "abcd"},
      {"the first line has nothing to recall", {}, "\x06\x04\r", "", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal t;
    initConsole(t);
    for (std::string_view line : c.earlier) {
      typeScript(t, line);
      t.type("\r");
      readLine(255);
    }
    typeScript(t, c.script);
    EXPECT_EQ(readLine(c.maxLength), c.text);
    // Keys left over would mean that one before the final Enter had ended the line.
    EXPECT_TRUE(t.keys.empty()) << "the line ended before the script did";
    // Each earlier line takes one row, so after two of them the tested line is on row 3.
    int row = static_cast<int>(c.earlier.size()) + 1;
    EXPECT_EQ(t.row(row), padded(c.echo));
    EXPECT_EQ(t.shown.cursorColumn, 1);
    EXPECT_EQ(t.shown.cursorRow, row + 1);
  }
}

TEST_F(ConsoleTest, LineHoldsAtMost126Characters) {
  // Of the 130, 126 are kept and four dropped without echo; the backspace leaves 125 and the y
  // fills the last place.
  t.type(std::string(130, 'x') + "\by\r");
  EXPECT_EQ(readLine(255), std::string(125, 'x') + "y");
  // 126 characters on 80 columns leave 46 for the second row.
  EXPECT_EQ(t.row(2), padded(std::string(45, 'x') + "y"));
  EXPECT_EQ(t.shown.cursorRow, 3);
}

TEST_F(ConsoleTest, LineEchoUsesTheCurrentColoursAndScrolls) {
  setForeground(yellow);
  setBackground(blue);
  // On the bottom row the line end scrolls the screen, so the text is found on row 24.
  moveCursor(1, 25);
  t.type("ab\b\r");
  EXPECT_EQ(readLine(255), "a");
  EXPECT_EQ(t.row(24), padded("a"));
  // Blue, 1, is the high digit and yellow, E, the low one.
  EXPECT_EQ(t.attributeAt(1, 24), 0x1E);
  EXPECT_EQ(t.attributeAt(2, 24), 0x1E);  // the erasing blank
  EXPECT_EQ(t.attributeAt(1, 25), 0x1E);  // scrolled in
  EXPECT_EQ(t.shown.cursorRow, 25);
}

TEST(ConsoleLine, CtrlZEndsTheLineAndTheFileOnlyWhereItMay) {
  struct Case {
    std::string_view script;
    bool more;
    std::string_view text;
  };
  const Case cases[] = {{"abc\r", true, "abc"}, {"abc\x1a", false, "abc"}, {"\x1a", false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    FakeTerminal t;
    initConsole(t);
    t.type(c.script);
    Text line;
    EXPECT_EQ(readLineOrEnd(line, 255), c.more);
    EXPECT_EQ(line, c.text);
    // Ctrl-Z writes the line end to the screen just as Enter does.
    EXPECT_EQ(t.shown.cursorRow, 2);
  }
}

}  // namespace
}  // namespace console
