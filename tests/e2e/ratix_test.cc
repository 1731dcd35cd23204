// ratix as the user meets it: the four readings, the value, the result panel,
// the take-over key, the closing message and the ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using e2e::Key;
using e2e::TerminalSession;

const std::string zaehler1 = e2e::fromCp437("Z\x84hler1 (Integer) : ");
const std::string zaehler2 = e2e::fromCp437("Z\x84hler2 (Integer) : ");
const std::string difZaehler = e2e::fromCp437("Dif.-Z\x84hler (Integer) : ");
const std::string prompt = e2e::fromCp437(
    "Funktions-Taste f\x81r \x9A"
    "bernahme ");

// Colours as PC palette numbers.
constexpr int black = 0, green = 2, lightGrey = 7, lightCyan = 11, yellow = 14, white = 15;

::testing::AssertionResult coloured(const TerminalSession& s, int column, int row, int foreground, int background) {
  const e2e::CellInfo c = s.cell(column, row);
  if (c.foreground == foreground && c.background == background) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "column " << column << ", row " << row << ": " << c.foreground << " on "
                                       << c.background << ", expected " << foreground << " on " << background;
}

// The four prompts of a fresh entry, in the order they are asked; each
// field begins right after its 20-character label.
const struct {
  int column, row;
  std::string label;
} fields[] = {{5, 10, zaehler1}, {45, 10, zaehler2}, {5, 12, "Nenner1 (Integer) : "}, {45, 12, "Nenner2 (Integer) : "}};

// Types the readings of a fresh entry, each when its field is up; fewer than
// four stop early (an invalid pair ends the entry).
void enterReadings(TerminalSession& s, const std::vector<std::string>& readings) {
  for (size_t i = 0; i < readings.size(); ++i) {
    ASSERT_TRUE(s.waitForTextAt(fields[i].column, fields[i].row, fields[i].label));
    s.type(readings[i]);
    s.press(Key::enter);
  }
}

struct Panel {
  std::string row14;  // columns 25 to 34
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
// screen passes for the new one. A scan key runs the next cycle without
// a stop: the screen shows only its end, and the tests wait for what changed.
void dropPanel(TerminalSession& s, Key key) {
  s.press(key);
  ASSERT_TRUE(s.waitFor([&] { return s.text(50, 20, 30) == std::string(30, ' '); }, "the panel to close"));
}

// Ends the way an invalid pair does: the message, exit code 0, a blank screen
// with the cursor at its top left (no line end after it, as the cursor stands
// after no text) and the terminal as it was found.
void expectClosing(TerminalSession& s, int messageRow) {
  EXPECT_TRUE(s.waitForTextAt(1, messageRow, "RATIX-Ende"));
  EXPECT_TRUE(coloured(s, 1, messageRow, yellow, black));
  EXPECT_TRUE(s.exitsWith(0));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.row(row), std::string(80, ' ')) << "row " << row;
  EXPECT_EQ(s.cursor(), (e2e::Position{1, 1}));
  EXPECT_TRUE(s.modesRestored());
  EXPECT_TRUE(s.cursorVisible());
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
  EXPECT_TRUE(coloured(s, 50, 20, green, black));  // prompt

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

// clang-format off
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
// clang-format on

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

// The other kinds of key through the real terminal: every key that gives a
// scan code takes over, every key that gives a character drops.
struct PanelKey {
  const char* name;
  std::function<void(TerminalSession&)> press;
  bool takesOver;
};
void PrintTo(const PanelKey& k, std::ostream* os) { *os << k.name; }

class RatixPanelKey : public ::testing::TestWithParam<PanelKey> {};

TEST_P(RatixPanelKey, TakesOverOrDrops) {
  TerminalSession s(RATIX_PATH);
  enterReadings(s, {"3", "0", "7", "0"});
  expectPanel(s, {"       2  ", "       5  ", " = 0.400000,  F = -7.142857 %"});
  if (GetParam().takesOver) {
    GetParam().press(s);
    ASSERT_TRUE(s.waitForTextAt(1, 10, difZaehler));
    expectPanel(s, {"       1  ", "       3  ", " = 0.333333,  F = -27.142857 %"});
    dropPanel(s, Key::enter);
  } else {
    s.pump();
    const std::size_t mark = s.output().size();
    GetParam().press(s);
    ASSERT_TRUE(s.waitFor([&] { return s.text(50, 20, 30) == std::string(30, ' '); }, "the panel to close"));
    ASSERT_TRUE(s.waitForCursor(25, 10));
    EXPECT_EQ(s.text(1, 10, 24), "    " + zaehler1);
    EXPECT_EQ(s.outputSince(mark).find("Dif.-"), std::string::npos);
  }
  enterReadings(s, {"", ""});
  expectClosing(s, 11);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, RatixPanelKey,
    ::testing::Values(PanelKey{"CursorUp", [](TerminalSession& s) { s.press(Key::up); }, true},
                      PanelKey{"AltX", [](TerminalSession& s) { s.pressAlt('x'); }, true},
                      PanelKey{"F12", [](TerminalSession& s) { s.press(Key::f12); }, true},
                      PanelKey{"Delete", [](TerminalSession& s) { s.press(Key::del); }, true},
                      PanelKey{"Blank", [](TerminalSession& s) { s.type(" "); }, false},
                      PanelKey{"Letter", [](TerminalSession& s) { s.type("x"); }, false},
                      PanelKey{"Tab", [](TerminalSession& s) { s.press(Key::tab); }, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Typing runs on past the ten columns of the field, wrapping at column 80,
// up to 126 characters; what lies beyond is not kept.
TEST(Ratix, LongLinesRunPastTheField) {
  TerminalSession s(RATIX_PATH);
  enterReadings(s, {"1000", "400", "300"});
  ASSERT_TRUE(s.waitForTextAt(45, 12, fields[3].label));
  // 125 blanks and 5 are kept, the 9999 typed after them are dropped.
  s.type(std::string(125, ' ') + "59999");
  ASSERT_TRUE(s.waitForTextAt(30, 14, "5"));
  EXPECT_EQ(s.cursor(), (e2e::Position{31, 14}));
  s.press(Key::enter);
  ASSERT_TRUE(s.waitForTextAt(35, 11, " = 2.033898"));  // 600 over 300 - 5, that is 120 over 59
  expectPanel(s, {"     120  ", "      59  ", " = 2.033898,  F = 0.000000 %"});
  dropPanel(s, Key::enter);

  // "RATIX-Ende" goes where the Enter after a long Zähler2 left the cursor.
  enterReadings(s, {"1"});
  ASSERT_TRUE(s.waitForTextAt(45, 10, zaehler2));
  s.type(std::string(130, '7'));
  ASSERT_TRUE(s.waitForCursor(31, 12));
  EXPECT_EQ(s.text(65, 10, 16), std::string(16, '7'));
  EXPECT_EQ(s.row(11), std::string(80, '7'));
  EXPECT_TRUE(coloured(s, 80, 11, black, lightGrey));
  s.press(Key::enter);
  ASSERT_TRUE(s.waitForTextAt(1, 13, "RATIX-Ende"));
  EXPECT_EQ(s.text(1, 12, 31), std::string(30, '7') + " ");
  expectClosing(s, 13);
}

// Ctrl-C at each prompt and at the panel: "^C" and a line end at the cursor,
// exit code 255, the terminal given back.
struct BreakPoint {
  const char* name;
  std::vector<std::string> readings;  // typed before; four reach the panel
  e2e::Position caret;                // where "^" appears
  e2e::Position letterC;
};
void PrintTo(const BreakPoint& b, std::ostream* os) { *os << b.name; }

class RatixBreak : public ::testing::TestWithParam<BreakPoint> {};

TEST_P(RatixBreak, EndsWith255) {
  const BreakPoint& b = GetParam();
  TerminalSession s(RATIX_PATH);
  enterReadings(s, b.readings);
  const std::size_t prompt = b.readings.size();
  if (prompt < 4) {
    ASSERT_TRUE(s.waitForTextAt(fields[prompt].column, fields[prompt].row, fields[prompt].label));
    s.type("12");
    ASSERT_TRUE(s.waitForTextAt(fields[prompt].column + 20, fields[prompt].row, "12"));
  } else {
    ASSERT_TRUE(s.waitForCursor(80, 20));
  }
  s.pressCtrl('c');
  EXPECT_TRUE(s.exitsWith(255));
  EXPECT_EQ(s.text(b.caret.column, b.caret.row, 1), "^");
  EXPECT_EQ(s.text(b.letterC.column, b.letterC.row, 1), "C");
  EXPECT_EQ(s.cursor(), (e2e::Position{1, b.letterC.row + 1}));
  EXPECT_TRUE(s.modesRestored());
  EXPECT_TRUE(s.cursorVisible());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Prompts, RatixBreak,
    ::testing::Values(BreakPoint{"Zaehler1", {}, {27, 10}, {28, 10}},
                      BreakPoint{"Zaehler2", {"1000"}, {67, 10}, {68, 10}},
                      BreakPoint{"Nenner1", {"1000", "400"}, {27, 12}, {28, 12}},
                      BreakPoint{"Nenner2", {"1000", "400", "300"}, {67, 12}, {68, 12}},
                      // The prompt leaves the cursor in column 80: the C wraps.
                      BreakPoint{"Panel", {"1000", "400", "300", "500"}, {80, 20}, {1, 21}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The ending signals end the program in its own flow: the terminal given
// back, and an exit code of 128 and the signal's number.
TEST(Ratix, EndingSignalsExitWithTheirNumber) {
  for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signalNumber));
    TerminalSession s(RATIX_PATH);
    ASSERT_TRUE(s.waitForTextAt(fields[0].column, fields[0].row, fields[0].label));
    s.signal(signalNumber);
    EXPECT_TRUE(s.exitsWith(128 + signalNumber));
    EXPECT_TRUE(s.modesRestored());
    EXPECT_TRUE(s.cursorVisible());
  }
}

// Without any terminal the standard input is the keyboard and the standard
// output the screen, each screen printed as plain lines as it is left. The
// end of the input reads as Enter keys, so ratix ends by itself.
struct PipedRun {
  const char* name;
  std::string input;
  std::vector<std::string> lines;  // whole lines of the output, in this order
};
void PrintTo(const PipedRun& r, std::ostream* os) { *os << r.name; }

// A screen row as a plain line: the texts at their columns, no trailing blanks.
std::string plainRow(std::initializer_list<std::pair<int, std::string>> texts) {
  std::string row;
  for (const auto& [column, text] : texts) {
    row.resize(static_cast<size_t>(column - 1), ' ');
    row += text;
  }
  return e2e::fromCp437(row);
}

const std::string zaehler1Label = "Z\x84hler1 (Integer) :";
const std::string zaehler2Label = "Z\x84hler2 (Integer) :";

class RatixWithoutTerminal : public ::testing::TestWithParam<PipedRun> {};

TEST_P(RatixWithoutTerminal, EndsAtTheEndOfInput) {
  e2e::SessionOptions o;
  o.program = RATIX_PATH;
  o.terminal = false;
  TerminalSession s(o);
  ASSERT_TRUE(s.started()) << s.startError();
  s.writeStdin(GetParam().input);
  s.closeStdin();
  ASSERT_TRUE(s.exitsWith(0)) << e2e::escapeBytes(s.stdoutText());

  const std::string& out = s.stdoutText();
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << "terminal sequences in plain lines";
  std::size_t at = 0;
  for (const std::string& line : GetParam().lines) {
    const std::size_t found = out.find("\n" + line + "\n", at);
    ASSERT_NE(found, std::string::npos) << "no line \"" << line << "\" after\n" << out.substr(at);
    at = found + line.size() + 1;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Inputs, RatixWithoutTerminal,
    ::testing::Values(
        // The end of input closes the panel like Enter and ends the fresh entry.
        PipedRun{"TypicalCycle",
                 "1000\n400\n300\n500\n",
                 {plainRow({{5, zaehler1Label + " 1000"}, {45, zaehler2Label + " 400"}}),
                  plainRow({{25, "---------- = -3.000000"}}),
                  plainRow({{5, "Nenner1 (Integer) : 300"}, {45, "Nenner2 (Integer) : 500"}}),
                  plainRow({{32, "3"}}),
                  plainRow({{25, "---------- = -3.000000,  F = 0.000000 %"}}),
                  plainRow({{31, "-1"}}),
                  plainRow({{50, "Funktions-Taste f\x81r \x9A" "bernahme"}}),
                  plainRow({{5, zaehler1Label}, {45, zaehler2Label}}),
                  "RATIX-Ende"}},
        PipedRun{"TakeOverKey",
                 "3\r\n0\r\n7\r\n0\r\n\x1bOP",
                 {plainRow({{25, "---------- = 0.400000,  F = -7.142857 %"}}),
                  plainRow({{1, "Dif.-Z\x84hler (Integer) :        2"}}),
                  plainRow({{25, "---------- = 0.333333,  F = -27.142857 %"}}),
                  "RATIX-Ende"}},
        PipedRun{"InputEndsInsideALine",
                 "1000\n4",
                 {plainRow({{5, zaehler1Label + " 1000"}, {45, zaehler2Label + " 4"}}),
                  plainRow({{25, "----------"}}),
                  plainRow({{5, "Nenner1 (Integer) :"}, {45, "Nenner2 (Integer) :"}}),
                  "RATIX-Ende"}},
        PipedRun{"NoInputAtAll", "", {plainRow({{5, zaehler1Label}, {45, zaehler2Label}}), "RATIX-Ende"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
