// The terminal as the user left it: what stood on it before a tool started
// is still there afterwards, in the scrollback or on the screen, on a
// terminal that keeps nothing of a cleared screen (libvterm, like xterm);
// and a tool that ends on a blank screen gives it back in the terminal's own
// colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/blockmap_fixture.h"
#include "tests/e2e/harness.h"
#include "tests/support/blockmap_example.h"

namespace e2e {
namespace {

// The lines "1" to "count", each with CR LF but the last when unended.
std::string numberedLines(int count, bool lastEnded) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += std::to_string(i) + (i < count || lastEnded ? "\r\n" : "");
  return s;
}

// Scrollback and screen, oldest row first, each without trailing blanks.
std::vector<std::string> everyRow(const TerminalSession& s) {
  std::vector<std::string> rows = s.scrollback();
  for (int r = 1; r <= s.rows(); ++r) rows.push_back(s.row(r));
  for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

// The rows "1" to "count" stand in this order, each once.
::testing::AssertionResult keepsNumberedRows(const TerminalSession& s, int count) {
  const std::vector<std::string> rows = everyRow(s);
  std::size_t at = 0;
  for (int i = 1; i <= count; ++i) {
    while (at < rows.size() && rows[at] != std::to_string(i)) ++at;
    if (at == rows.size()) return ::testing::AssertionFailure() << "row \"" << i << "\" lost\n" << s.dump();
    ++at;
  }
  return ::testing::AssertionSuccess();
}

void endRatix(TerminalSession& s) {
  ASSERT_TRUE(s.waitForTextAt(5, 10, fromCp437("Z\x84hler1 (Integer) : ")));
  s.type("5\r");
  ASSERT_TRUE(s.waitForTextAt(45, 10, fromCp437("Z\x84hler2 (Integer) : ")));
  s.press(Key::enter);
  ASSERT_TRUE(s.exitsWith(0));
}

struct Earlier {
  const char* name;
  int lines;
  bool lastEnded;  // false: the cursor stands after the last line's text
};
void PrintTo(const Earlier& e, std::ostream* os) { *os << e.name; }

class RatixEarlierOutput : public ::testing::TestWithParam<Earlier> {};

TEST_P(RatixEarlierOutput, IsKeptAndTheEndIsInTheTerminalsColours) {
  SessionOptions o;
  o.program = RATIX_PATH;
  o.earlierOutput = numberedLines(GetParam().lines, GetParam().lastEnded);
  TerminalSession s(o);
  endRatix(s);
  EXPECT_TRUE(keepsNumberedRows(s, GetParam().lines));
  // Only the rows that held output went into the scrollback, no blank ones.
  for (const std::string& row : s.scrollback()) EXPECT_NE(row, std::string(80, ' ')) << s.dump();
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      ASSERT_EQ(s.cell(c, r).background, terminalDefault) << "column " << c << ", row " << r;
  EXPECT_EQ(s.cursor(), (Position{1, 1}));
}

INSTANTIATE_TEST_SUITE_P(Shells, RatixEarlierOutput,
                         ::testing::Values(Earlier{"ThreeLines", 3, true}, Earlier{"AFullScreenAndMore", 30, true},
                                           Earlier{"CursorAfterText", 30, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program's own screens go into the scrollback only as its output
// scrolls them there: a return from a suspend and a new size repaint in
// place.
TEST(EarlierOutput, RepaintsPushNothingMore) {
  SessionOptions o;
  o.program = RATIX_PATH;
  o.earlierOutput = numberedLines(10, true);
  TerminalSession s(o);
  ASSERT_TRUE(s.waitForTextAt(5, 10, fromCp437("Z\x84hler1 (Integer) : ")));
  ASSERT_EQ(s.scrollback().size(), 10u) << s.dump();
  // Without a shell the stop is discarded: the program takes its terminal
  // back at once, as after fg.
  std::size_t mark = s.output().size();
  s.pressCtrl('z');
  ASSERT_TRUE(s.waitForOutput("\x1b[2J", mark));  // the screen drawn again
  ASSERT_TRUE(s.waitForTextAt(5, 10, fromCp437("Z\x84hler1 (Integer) : ")));
  mark = s.output().size();
  s.resize(80, 30);
  ASSERT_TRUE(s.waitForOutput("\x1b[2J", mark));
  ASSERT_TRUE(s.waitForTextAt(5, 10, fromCp437("Z\x84hler1 (Integer) : ")));
  EXPECT_EQ(s.scrollback().size(), 10u) << s.dump();
  endRatix(s);
  EXPECT_TRUE(keepsNumberedRows(s, 10));
}

// A report keeps its contents at the end, in its own colours.
using BlockmapEarlierOutput = BlockmapFixture;

TEST_F(BlockmapEarlierOutput, IsKeptAndTheReportStays) {
  write("ACHSE1.TXT", blockmap::test_support::workedListing);
  SessionOptions o = options();
  o.earlierOutput = numberedLines(30, true);
  TerminalSession s(o);
  enterNames(s, "ACHSE1.TXT", "ACHSE1.BLK");
  ASSERT_TRUE(s.waitForTextAt(1, 23, " 59 60 61 62 63"));
  s.type("x");
  ASSERT_TRUE(s.exitsWith(0));
  EXPECT_TRUE(keepsNumberedRows(s, 30));
  expectRows(s, 1, {"Filenamen angeben: ACHSE1.TXT", "Ausgabefile angeben: ACHSE1.BLK"});
  expectRows(s, 3, blockmap::test_support::workedReport);
}

}  // namespace
}  // namespace e2e
