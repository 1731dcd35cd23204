#include "console/console.h"
#include "console/console_state.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys/keys.h"
#include "console/screen/line_renderer.h"
#include "console/screen/screen.h"
#include "tests/support/console_test.h"
#include "tests/support/fake_terminal.h"
#include "tests/support/host_only.h"

namespace console {
namespace {

using namespace std::literals;
using test_support::ConsoleTest;
using test_support::exitCodeOf;
using test_support::FakeTerminal;
using test_support::padded;
using test_support::typeScript;

// --- Colours and cursor ------------------------------------------------------

TEST_F(ConsoleTest, ColourRules) {
  // ops and colours run in step: letter i takes colour i, so both must have the same length.
  struct Case {
    std::string_view ops;  // f: setForeground, b: setBackground, with the colour that follows
    std::vector<uint8_t> colours;
    // The low four bits are the foreground, the next three the background, the top bit is blink.
    // Colour 30 is 0x1E: its low digit gives E and its bit 4 turns blink on, hence 0x8E;
    // background 1 then adds 0x10 and makes 0x9E.
    uint8_t attribute;
  };
  // clang-format off
  const Case cases[] = {
      {"", {}, 0x07},
      {"f", {14}, 0x0E},
      {"f", {30}, 0x8E},    // high bits: yellow blinking
      {"f", {16}, 0x80},    // black blinking
      {"f", {0xFF}, 0x8F},
      {"ff", {30, 14}, 0x0E},  // blink goes unless the colour brings it
      {"b", {15}, 0x77},    // only the low three bits count
      {"b", {8}, 0x07},
      {"fb", {14, 1}, 0x1E},
      {"fb", {30, 1}, 0x9E},  // background keeps blink
      {"bf", {4, 9}, 0x49},   // foreground keeps background
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.colours));
    // A new terminal and a new start for each case, so that blink or a background set by one case
    // cannot carry over into the next.
    FakeTerminal fresh;
    initConsole(fresh);
    for (size_t i = 0; i < c.ops.size(); ++i)
      c.ops[i] == 'f' ? setForeground(c.colours[i]) : setBackground(c.colours[i]);
    EXPECT_EQ(consoleScreen().textAttribute, c.attribute);
    // Any call counts as a choice, even one that changes nothing: background 8 keeps 0x07 and
    // still sets the flag.
    EXPECT_EQ(consoleScreen().coloursChosen, !c.ops.empty());
  }
}

// The terminal's start may fill in the screen and the cursor, and the console then takes its
// colours from the cell under that cursor. 0x9E loses its top bit and becomes 0x1E, yet this does
// not count as colours chosen by the program.
TEST_F(ConsoleTest, StartTakesTheAttributeUnderTheCursorWithoutBlink) {
  struct ReadBackTerminal : FakeTerminal {
    void start(Screen& s) override {
      s.cursorColumn = 3;
      s.cursorRow = 2;
      cellAt(s, 3, 2).attribute = 0x9E;
    }
  } terminal;
  initConsole(terminal);
  EXPECT_EQ(consoleScreen().textAttribute, 0x1E);
  EXPECT_EQ(consoleScreen().cursorColumn, 3);
  EXPECT_EQ(consoleScreen().cursorRow, 2);
  EXPECT_FALSE(consoleScreen().coloursChosen);
  EXPECT_EQ(&currentTerminal(), &terminal);
}

TEST_F(ConsoleTest, MoveCursorOnlyWithinTheScreen) {
  struct Case {
    uint8_t column, row;
    bool moves;
  };
  // Positions count from 1, so 0 is outside just as 81 and 26 are; 80,25 and 1,1 are the last and
  // first valid cells.
  const Case cases[] = {{0, 5, false},  {81, 5, false}, {10, 26, false}, {10, 0, false},
                        {80, 25, true}, {1, 1, true},   {40, 12, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.column} << "," << int{c.row});
    // A known valid place first, so that a refused move shows. For 0,5 the row must stay 7 as
    // well: a move with one bad coordinate is refused whole.
    moveCursor(5, 7);
    moveCursor(c.column, c.row);
    EXPECT_EQ(consoleScreen().cursorColumn, c.moves ? c.column : 5);
    EXPECT_EQ(consoleScreen().cursorRow, c.moves ? c.row : 7);
    EXPECT_EQ(t.shown.cursorColumn, consoleScreen().cursorColumn);
  }
}

TEST_F(ConsoleTest, ClearScreenUsesTheCurrentColoursAndIsShown) {
  writeText(consoleSink, "old");
  setBackground(blue);
  clearScreen();
  EXPECT_EQ(t.row(1), padded(""));
  // Blue is 1, over the starting 0x07 gives 0x17; both corners are checked because the clear has
  // to colour the whole screen, not only cells that held text.
  EXPECT_EQ(t.attributeAt(1, 1), 0x17);
  EXPECT_EQ(t.attributeAt(80, 25), 0x17);
  EXPECT_EQ(t.shown.cursorColumn, 1);
  EXPECT_EQ(t.shown.cursorRow, 1);
}

// --- Writes to the console ---------------------------------------------------

TEST_F(ConsoleTest, WritesUseTheCurrentColoursAndLineEndsMoveOn) {
  setForeground(yellow);
  setBackground(blue);
  // Width 2 puts one blank before the x, and the padding takes the current colours too: columns 1
  // and 2 get 0x1E, column 3 keeps 0x07.
  writeChar(consoleSink, 'x', 2);
  writeLineEnd(consoleSink);
  EXPECT_EQ(t.attributeAt(1, 1), 0x1E);
  EXPECT_EQ(t.attributeAt(2, 1), 0x1E);
  EXPECT_EQ(t.attributeAt(3, 1), 0x07);
  EXPECT_EQ(t.shown.cursorColumn, 1);
  EXPECT_EQ(t.shown.cursorRow, 2);
}

TEST_F(ConsoleTest, AWideWriteIsOneOperation) {
  writeChar(consoleSink, 'x', 2000);  // 25 full rows: ends in column 80 of row 25
  EXPECT_EQ(t.presents, 1);
  // Filling column 80 of row 25 wraps at once and scrolls by one row, so the x ends up in row 24
  // and the cursor at the start of an empty row 25.
  EXPECT_EQ(t.shown.scrollCount, 1u);
  EXPECT_EQ(t.text(80, 24, 1), "x");
  EXPECT_EQ(t.shown.cursorColumn, 1);
  EXPECT_EQ(t.shown.cursorRow, 25);
}

// --- Keys --------------------------------------------------------------------

TEST_F(ConsoleTest, ExtendedKeyGivesZeroThenItsScanCode) {
  // The sv suffix keeps the zero byte inside the text; as a plain C string it would end after the
  // a.
  typeScript(t, "a\0\x3B"sv);
  EXPECT_TRUE(keyPressed());
  EXPECT_EQ(readKey(), 'a');
  EXPECT_EQ(readKey(), 0);
  // The console has already taken both bytes of the extended key from the terminal, and holds the
  // second as its pending scan code.
  EXPECT_TRUE(t.keys.empty());
  EXPECT_TRUE(keyPressed());  // the scan code is still to come
  EXPECT_EQ(readKey(), keys::scan::f1.plain);
  EXPECT_FALSE(keyPressed());
}

// --- Break key ---------------------------------------------------------------

TEST(ConsoleBreak, EndsWith255AfterShowingCaretC) {
  struct Case {
    const char* name;
    std::function<void(FakeTerminal&)> run;
    std::string_view before;  // row 1 before the ^C
  };
  // clang-format off
  const Case cases[] = {
      {"read by readKey", [](FakeTerminal& t) { t.typeBreak(); t.type("zz"); readKey(); }, ""},
      {"noted before readKey", [](FakeTerminal& t) { t.pressBreakNow(); t.type("zz"); readKey(); }, ""},
      {"noted during a pending scan code",
       [](FakeTerminal& t) {
         t.typeExtended(keys::scan::f1.plain);
         // Leaves the scan code pending, so the break that follows must win over a byte the
         // console already holds.
         EXPECT_EQ(readKey(), 0);
         t.pressBreakNow();
         t.type("zz");
         readKey();
       },
       ""},
      {"in line input", [](FakeTerminal& t) { t.type("ab"); t.typeBreak(); t.type("c\r"); readLine(255); }, "ab"},
      {"after a console write",
       [](FakeTerminal& t) {
         t.pressBreakNow();
         t.type("zz");
         writeText(consoleSink, "hello");
       },
       "hello"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal t;
    initConsole(t);
    EXPECT_EQ(exitCodeOf([&] { c.run(t); }), 255);
    EXPECT_EQ(t.row(1), padded(std::string(c.before) + "^C"));
    EXPECT_EQ(t.shown.cursorColumn, 1);
    EXPECT_EQ(t.shown.cursorRow, 2);
    // The break throws away the keys typed after it, in a single discard, so the z's never reach a
    // later reader.
    EXPECT_TRUE(t.keys.empty());
    EXPECT_EQ(t.discards, 1);
  }
}

TEST_F(ConsoleTest, KeyPressedReportsTheBreakKeyWithoutActing) {
  t.pressBreakNow();
  EXPECT_TRUE(keyPressed());
  EXPECT_EQ(t.discards, 0);
  // The break was only reported, not used up, so the next read still ends the program.
  EXPECT_EQ(exitCodeOf([] { readKey(); }), 255);
}

// --- Frames ------------------------------------------------------------------

// A terminal of 10 ms frames whose clock stands at 1000 until a test moves it.
class FramedConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Frame time and clock are set before initConsole, so the console starts with them.
    t.frame = 10;
    t.now = 1000;
    initConsole(t);
  }
  FakeTerminal t;
};

TEST_F(FramedConsoleTest, StreamingOutputIsShownOnceAFrame) {
  writeText(consoleSink, "first ");
  EXPECT_EQ(t.presents, 1) << "the first write after a quiet time is shown at once";
  writeText(consoleSink, "second ");
  moveCursor(1, 3);
  clearScreen();
  writeText(consoleSink, "third ");
  // At 1009 the frame shown at 1000 is 9 ms old, so this write is still held; one millisecond
  // later the 10 ms are up and the next write shows everything. "first second" is gone by then,
  // because the clear came in between without ever being shown by itself.
  t.now += 9;
  writeText(consoleSink, "fourth ");
  EXPECT_EQ(t.presents, 1);
  EXPECT_EQ(t.row(1), padded("first "));
  EXPECT_EQ(t.holds, 1) << "the terminal hears once that a frame is held";
  t.now += 1;
  writeText(consoleSink, "fifth");
  EXPECT_EQ(t.presents, 2);
  EXPECT_EQ(t.row(1), padded("third fourth fifth"));
  writeText(consoleSink, " sixth");
  // The present at 1010 ended the first hold, so this held write starts a second one and the
  // terminal is told again.
  EXPECT_EQ(t.holds, 2);
}

// Whatever the program does next, the user sees everything written before
// it waits, pauses or ends.
TEST(ConsoleFrames, EverythingIsShownBeforeEachWaitAndTheEnd) {
  struct Case {
    const char* name;
    std::function<void(FakeTerminal&)> action;
  };
  // clang-format off
  const Case cases[] = {
      {"readKey", [](FakeTerminal& t) { t.type("k"); readKey(); }},
      {"readLine", [](FakeTerminal& t) { t.type("\r"); readLine(255); }},
      {"waitForKeyPress", [](FakeTerminal& t) { t.type("k"); waitForKeyPress(); }},
      {"keyPressed", [](FakeTerminal&) { keyPressed(); }},
      {"pause", [](FakeTerminal&) { pause(500); }},
      {"exitProgram", [](FakeTerminal&) { exitProgram(0); }},
      {"stopWithError", [](FakeTerminal&) { stopWithError(2); }},
      {"stopWithError around the screen",
       [](FakeTerminal& t) {
         // Where a capture swallows the run's own output, the report goes to the screen.
         t.outputIsConsole = !canCaptureStandardStreams;
         // stopWithErrorAt writes its report to standard output unless that is the console, so the
         // output is captured here; where it cannot be, the terminal claims to be the console and
         // the report lands on the screen.
         if (t.outputIsConsole) {
           exitCodeOf([] { stopWithError(2); });
           return;
         }
         ::testing::internal::CaptureStdout();
         exitCodeOf([] { stopWithError(2); });
         ::testing::internal::GetCapturedStdout();
       }},
      {"the break key", [](FakeTerminal& t) { t.typeBreak(); readKey(); }},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal t;
    t.frame = 10;
    t.now = 1000;
    initConsole(t);
    writeText(consoleSink, "shown ");
    writeText(consoleSink, "held");
    // Without a held write the action would have nothing left to show and the case would prove
    // nothing.
    ASSERT_EQ(t.row(1), padded("shown "));
    const int flushes = t.flushes;
    exitCodeOf([&] { c.action(t); });
    // Only the first ten columns, since some endings write more after them, such as ^C.
    EXPECT_EQ(t.row(1).substr(0, 10), "shown held");
    EXPECT_GT(t.flushes, flushes);
  }
}

// A terminal that keeps the lines that its renderer gives at every present.
class RowKeepingTerminal : public FakeTerminal {
 public:
  using Renderer = void (*)(const Screen& screen, LinesWritten& written, std::string& out);
  explicit RowKeepingTerminal(Renderer renderer) : renderer_(renderer) {}
  void present(const Screen& screen) override {
    FakeTerminal::present(screen);
    renderer_(screen, written, lines);
  }
  LinesWritten written;
  std::string lines;

 private:
  Renderer renderer_;
};

// A terminal that writes every row as it leaves the screen (no frames) sees
// each of them, however many one write scrolls away.
TEST(ConsoleFrames, ATerminalWithoutFramesSeesEveryRowThatLeaves) {
  RowKeepingTerminal t(renderLeavingRows);
  initConsole(t);
  std::string text, expected;
  for (int i = 1; i <= 200; ++i) {
    text += std::to_string(i) + "\r\n";
    expected += std::to_string(i) + "\n";
  }
  writeText(consoleSink, text);  // one write that scrolls 176 rows away
  clearScreen();                 // and the other 24
  EXPECT_EQ(t.lines, expected);
  writeChar(consoleSink, 'x', 80 * 100 + 1);  // padding that scrolls 76 blank rows away
  EXPECT_EQ(t.lines, expected + std::string(76, '\n'));
}

// A terminal seen only while the program waits keeps, as a terminal's
// scrollback does, every row that scrolled off and none of a screen cleared
// away; it is presented only when rows would drop out unseen, at clears and
// before a wait, not after every write.
TEST(ConsoleFrames, ATerminalSeenOnlyWhileWaitingKeepsTheRowsThatScrolledOff) {
  RowKeepingTerminal t(renderScrolledOffRows);
  t.onlyWhileWaiting = true;
  initConsole(t);
  std::string expected;
  auto lines = [&](int from, int to) {
    for (int i = from; i <= to; ++i) {
      writeText(consoleSink, "Zeile " + std::to_string(i));
      writeLineEnd(consoleSink);
      // The 24 rows still on the screen at the next clear are no rows that scrolled off.
      if (i + 24 <= to) expected += "Zeile " + std::to_string(i) + "\n";
    }
  };
  lines(1, 500);  // 476 rows scroll off, more than the ring keeps between two presents
  EXPECT_LT(t.presents, 20) << "presented only when rows would drop out unseen";
  clearScreen();
  lines(501, 510);  // none scrolls off
  clearScreen();    // a second clear before the next wait
  lines(511, 560);  // 26 scroll off, 24 stay
  t.type("k");
  readKey();
  EXPECT_EQ(t.lines, expected);
  EXPECT_EQ(t.row(1), padded("Zeile 537")) << "the screen is current when the program waits";
}

// --- Ending signals ----------------------------------------------------------

// SIGTERM, SIGHUP and SIGQUIT end the program wherever the break key is acted
// on, and in the waits that the break key only ends: with 128 + the signal's
// number, no ^C, and the keys left alone.
TEST(ConsoleEnding, EndsWith128AndTheSignalWhereverItActs) {
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"at a key read", [] { readKey(); }},
      {"in line input", [] { readLine(255); }},
      {"after a console write", [] { writeText(consoleSink, "hello"); }},
      {"at the wait for a key", [] { waitForKeyPress(); }},
      {"after a pause", [] { pause(500); }},
      {"at the normal end", [] { exitProgram(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal t;
    initConsole(t);
    // A key is waiting, so a read or wait could return normally; the signal has to come first.
    t.type("z");
    t.signalEnding(SIGTERM);
    // The signal's code also replaces the one the program asked for: exitProgram(0) does not end
    // with 0 here.
    EXPECT_EQ(exitCodeOf(c.run), 128 + SIGTERM);
    EXPECT_EQ(t.row(1).find("^C"), std::string::npos);
    EXPECT_EQ(t.discards, 0);
  }
}

// --- End of the program ------------------------------------------------------

TEST_F(ConsoleTest, ExitLeavesTheScreenAsItIs) {
  writeText(consoleSink, "keep");
  int presents = t.presents;
  EXPECT_EQ(exitCodeOf([] { exitProgram(0); }), 0);
  EXPECT_EQ(exitCodeOf([] { exitProgram(3); }), 3);
  // The text was already shown when written, so the end has nothing pending and presents no
  // further frame.
  EXPECT_EQ(t.presents, presents);
  EXPECT_EQ(consoleScreen().cursorColumn, 5);
  EXPECT_EQ(t.row(1), padded("keep"));
}

}  // namespace
}  // namespace console
