// ratix as the user meets it: the four readings, the value, the result panel,
// the take-over key, the closing message and the ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using e2e::Key;
using e2e::TerminalSession;

const std::string zaehler1 = e2e::fromCp437("Z\x84hler1 (Integer) : ");
const std::string zaehler2 = e2e::fromCp437("Z\x84hler2 (Integer) : ");
const std::string difZaehler = e2e::fromCp437("Dif.-Z\x84hler (Integer) : ");
const std::string prompt = e2e::fromCp437("Funktions-Taste f\x81r \x9A" "bernahme ");

// Colours as PC palette numbers.
constexpr int black = 0, green = 2, lightGrey = 7, lightCyan = 11, yellow = 14, white = 15;

::testing::AssertionResult coloured(const TerminalSession& s, int column, int row, int foreground,
                                    int background) {
  const e2e::CellInfo c = s.cell(column, row);
  if (c.foreground == foreground && c.background == background) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "column " << column << ", row " << row << ": " << c.foreground
                                       << " on " << c.background << ", expected " << foreground << " on "
                                       << background;
}

// Types the readings of a fresh entry, each when its field is up; fewer than
// four stop early (an invalid pair ends the entry).
void enterReadings(TerminalSession& s, const std::vector<std::string>& readings) {
  const struct {
    int column, row;
    std::string label;
  } fields[] = {{5, 10, zaehler1},
                {45, 10, zaehler2},
                {5, 12, "Nenner1 (Integer) : "},
                {45, 12, "Nenner2 (Integer) : "}};
  for (size_t i = 0; i < readings.size(); ++i) {
    ASSERT_TRUE(s.waitForTextAt(fields[i].column, fields[i].row, fields[i].label));
    s.type(readings[i]);
    s.press(Key::enter);
  }
}

struct Panel {
  std::string row14;   // columns 25 to 34
  std::string row16;
  std::string values;  // row 15 from column 35
};

// Once the screen of the panel has begun, the cursor comes to column 80 of
// row 20 only with the prompt, drawn last.
void expectPanel(TerminalSession& s, const Panel& p) {
  ASSERT_TRUE(s.waitForCursor(80, 20));
  EXPECT_EQ(s.text(35, 15, static_cast<int>(p.values.size())), p.values);
  EXPECT_EQ(s.text(25, 14, 10), p.row14);
  EXPECT_EQ(s.text(25, 15, 10), "----------");
  EXPECT_EQ(s.text(25, 16, 10), p.row16);
  EXPECT_EQ(s.text(35 + static_cast<int>(p.values.size()), 15, 10), std::string(10, ' '));
  EXPECT_EQ(s.text(50, 20, 30), prompt);
}

// Drops the panel with an ordinary key and waits for the fresh entry screen
// to have cleared it (it stops for Zähler1 first), so that nothing of the old
// screen passes for the new one. An extended key runs the next cycle without
// a stop: the screen shows only its end, and the tests wait for what changed.
void dropPanel(TerminalSession& s, Key key) {
  s.press(key);
  ASSERT_TRUE(s.waitFor([&] { return s.text(50, 20, 30) == std::string(30, ' '); }, "the panel to close"));
}

// Ends the way an invalid pair does: the message, exit code 0, a blank screen.
void expectClosing(TerminalSession& s, int messageRow) {
  EXPECT_TRUE(s.waitForTextAt(1, messageRow, "RATIX-Ende"));
  EXPECT_TRUE(coloured(s, 1, messageRow, yellow, black));
  EXPECT_TRUE(s.exitsWith(0));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.row(row), std::string(80, ' ')) << "row " << row;
}

TEST(Ratix, TypicalCycleWithItsColours) {
  TerminalSession s(RATIX_PATH);
  enterReadings(s, {"1000", "400", "300", "500"});
  ASSERT_TRUE(s.waitForTextAt(35, 11, " = -3.000000"));
  expectPanel(s, {"       3  ", "      -1  ", " = -3.000000,  F = 0.000000 %"});

  EXPECT_TRUE(coloured(s, 10, 2, lightCyan, black));   // instructions
  EXPECT_TRUE(coloured(s, 5, 10, yellow, black));      // label
  EXPECT_TRUE(coloured(s, 25, 10, black, lightGrey));  // field, typed text
  EXPECT_TRUE(coloured(s, 34, 12, black, lightGrey));  // field, last blank
  EXPECT_TRUE(coloured(s, 25, 11, black, lightGrey));  // fraction bar
  EXPECT_TRUE(coloured(s, 38, 11, white, black));      // value
  EXPECT_TRUE(coloured(s, 32, 14, lightCyan, black));  // panel
  EXPECT_TRUE(coloured(s, 25, 15, lightCyan, black));
  EXPECT_TRUE(coloured(s, 40, 15, white, black));
  EXPECT_TRUE(coloured(s, 50, 20, green, black));      // prompt

  // Enter drops the result: a fresh entry, ended by an empty Zähler2.
  dropPanel(s, Key::enter);
  enterReadings(s, {"5", ""});
  expectClosing(s, 11);
}

struct InvalidEntry {
  const char* name;
  std::vector<std::string> readings;
  int messageRow;
};
void PrintTo(const InvalidEntry& e, std::ostream* os) { *os << e.name; }

class RatixInvalid : public ::testing::TestWithParam<InvalidEntry> {};

TEST_P(RatixInvalid, EndsWithClosingMessage) {
  TerminalSession s(RATIX_PATH);
  enterReadings(s, GetParam().readings);
  expectClosing(s, GetParam().messageRow);
}

INSTANTIATE_TEST_SUITE_P(Entries, RatixInvalid,
                         ::testing::Values(InvalidEntry{"EqualNumeratorReadings", {"500", "500"}, 11},
                                           InvalidEntry{"TrailingBlankInNenner2", {"1000", "400", "300", "500 "}, 13},
                                           InvalidEntry{"NumeratorDifferenceOf2To31", {"2147483647", "-1"}, 11}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Cycle {
  const char* name;
  std::vector<std::string> readings;
  Panel panel;
};
void PrintTo(const Cycle& c, std::ostream* os) { *os << c.name; }

class RatixPanel : public ::testing::TestWithParam<Cycle> {};

TEST_P(RatixPanel, ShowsTheApproximation) {
  TerminalSession s(RATIX_PATH);
  enterReadings(s, GetParam().readings);
  expectPanel(s, GetParam().panel);
  dropPanel(s, Key::enter);
  enterReadings(s, {"", ""});
  expectClosing(s, 11);
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, RatixPanel,
    ::testing::Values(
        Cycle{"ThreeOverSeven", {"3", "0", "7", "0"}, {"       2  ", "       5  ", " = 0.400000,  F = -7.142857 %"}},
        Cycle{"MinusThreeOverSeven", {"0", "3", "7", "0"}, {"      -2  ", "       5  ", " = -0.400000,  F = -7.142857 %"}},
        Cycle{"MinusThreeOverMinusSeven", {"0", "3", "0", "7"}, {"      -2  ", "      -5  ", " = 0.400000,  F = -7.142857 %"}},
        Cycle{"SevenOverThreeIsExchanged", {"7", "0", "3", "0"}, {"       5  ", "       2  ", " = 2.500000,  F = -7.142857 %"}},
        // Differences near 2^31: the search is over before a user could wait.
        Cycle{"DifferencesNear2To31", {"2147483000", "1", "2147480000", "3"},
              {"113025421 ", "113025263 ", " = 1.000001,  F = 0.000000 %"}},
        Cycle{"DenominatorNear2To31", {"2", "0", "2147483647", "0"},
              {"       1  ", "1073741824", " = 0.000000,  F = -0.000000 %"}}),
    [](const auto& info) { return std::string(info.param.name); });

// F1 takes the approximation over and the deviations add up; Enter drops it.
TEST(Ratix, TakeOverChain) {
  TerminalSession s(RATIX_PATH);
  enterReadings(s, {"3", "0", "7", "0"});
  expectPanel(s, {"       2  ", "       5  ", " = 0.400000,  F = -7.142857 %"});

  s.press(Key::f1);
  ASSERT_TRUE(s.waitForTextAt(1, 10, difZaehler));
  ASSERT_TRUE(s.waitForTextAt(25, 10, "       2"));
  expectPanel(s, {"       1  ", "       3  ", " = 0.333333,  F = -27.142857 %"});

  s.press(Key::f1);
  ASSERT_TRUE(s.waitForTextAt(25, 10, "       1"));
  expectPanel(s, {"       1  ", "       3  ", " = 0.333333,  F = -27.142857 %"});
  EXPECT_EQ(s.text(25, 4, 8), "       3");
  EXPECT_EQ(s.text(25, 5, 23), "---------- = 0.42857143");
  EXPECT_EQ(s.text(25, 6, 8), "       7");

  dropPanel(s, Key::enter);
  enterReadings(s, {"3", "0", "7", "0"});
  expectPanel(s, {"       2  ", "       5  ", " = 0.400000,  F = -7.142857 %"});
  dropPanel(s, Key::esc);
  enterReadings(s, {"1", "1"});
  expectClosing(s, 11);
}

TEST(Ratix, BreakKeyDuringTheEntryEndsWith255) {
  TerminalSession s(RATIX_PATH);
  enterReadings(s, {"1000"});
  ASSERT_TRUE(s.waitForTextAt(45, 10, zaehler2));
  s.type("12");
  ASSERT_TRUE(s.waitForTextAt(65, 10, "12"));
  s.pressCtrl('c');
  EXPECT_TRUE(s.exitsWith(255));
}

}  // namespace
