#include "console/console.h"
#include "console/console_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys/keys.h"
#include "console/screen/line_renderer.h"
#include "console/process.h"
#include "console/screen/screen.h"
#include "console/text/return_address.h"
#include "console/textfile.h"
#include "tests/support/fake_terminal.h"
#include "tests/support/host_only.h"

namespace console {
namespace {

using namespace std::literals;
using test_support::FakeTerminal;
using test_support::exitCodeOf;

// A key script: each byte one ordinary key, except that a 0 byte makes the
// next byte the scan code of an extended key.
void typeScript(FakeTerminal& t, std::string_view script) {
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] == '\0')
      t.typeExtended(static_cast<uint8_t>(script[++i]));
    else
      t.typeKey(static_cast<uint8_t>(script[i]));
  }
}

// A line end written to a standard stream as GoogleTest captures it, which
// reads what it captured in text mode on Windows.
#ifdef _WIN32
constexpr const char* capturedLineEnd = "\n";
#else
constexpr const char* capturedLineEnd = "\r\n";
#endif

// A code location that far into the program's image.
const void* inImage(uintptr_t offset) { return static_cast<const char*>(imageStart()) + offset; }

// Whether text is the failure report of that code at some code location
// (other than 0000:0000 where there are code addresses), followed by rest.
::testing::AssertionResult isReport(std::string_view text, int code, std::string_view rest) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "Runtime error %03d at ", code);
  const std::string_view p(prefix);
  bool ok = text.size() == p.size() + 10 + rest.size() && text.substr(0, p.size()) == p &&
            text.substr(p.size() + 4, 1) == ":" && text.substr(p.size() + 9, 1) == "." &&
            text.substr(p.size() + 10) == rest && (!codeAddressesKnown || text.substr(p.size(), 9) != "0000:0000");
  for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) {
    const char c = ok ? text[p.size() + i] : '0';
    ok = ok && std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(static_cast<unsigned char>(c));
  }
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not the report of " << code << ": \"" << text << "\"";
}

std::string padded(std::string_view s) { return std::string(s) + std::string(screenColumns - s.size(), ' '); }

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { initConsole(t); }
  FakeTerminal t;
};

// --- Colours and cursor ------------------------------------------------------

TEST_F(ConsoleTest, ColourRules) {
  struct Case {
    std::string_view ops;  // f: setForeground, b: setBackground, with the colour that follows
    std::vector<uint8_t> colours;
    uint8_t attribute;
  };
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
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.colours));
    FakeTerminal fresh;
    initConsole(fresh);
    for (size_t i = 0; i < c.ops.size(); ++i)
      c.ops[i] == 'f' ? setForeground(c.colours[i]) : setBackground(c.colours[i]);
    EXPECT_EQ(consoleScreen().textAttribute, c.attribute);
    EXPECT_EQ(consoleScreen().coloursChosen, !c.ops.empty());
  }
}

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
  const Case cases[] = {{0, 5, false},  {81, 5, false}, {10, 26, false}, {10, 0, false},
                        {80, 25, true}, {1, 1, true},   {40, 12, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.column} << "," << int{c.row});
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
  EXPECT_EQ(t.attributeAt(1, 1), 0x17);
  EXPECT_EQ(t.attributeAt(80, 25), 0x17);
  EXPECT_EQ(t.shown.cursorColumn, 1);
  EXPECT_EQ(t.shown.cursorRow, 1);
}

// --- Formatted output --------------------------------------------------------

TEST(ConsoleWrite, WidthsPadOnTheLeftAndNeverCut) {
  struct Case {
    const char* name;
    std::function<void()> write;
    std::string_view shown;
  };
  const Case cases[] = {
      {"text wider than width", [] { writeText(consoleSink, "abcdefghijkl", 10); }, "abcdefghijkl"},
      {"text padded", [] { writeText(consoleSink, "abcdefghijkl", 15); }, "   abcdefghijkl"},
      {"text width 0", [] { writeText(consoleSink, "ab", 0); }, "ab"},
      {"text negative width", [] { writeText(consoleSink, "ab", -5); }, "ab"},
      {"empty text padded", [] { writeText(consoleSink, "", 3); }, "   "},
      {"blank char width 10", [] { writeChar(consoleSink, ' ', 10); }, "          "},
      {"char width 1", [] { writeChar(consoleSink, 'x', 1); }, "x"},
      {"char width 0", [] { writeChar(consoleSink, 'x', 0); }, "x"},
      {"char width 3", [] { writeChar(consoleSink, 'x', 3); }, "  x"},
      {"integer padded", [] { writeInteger(consoleSink, -5, 8); }, "      -5"},
      {"zero", [] { writeInteger(consoleSink, 0); }, "0"},
      {"smallest integer in full", [] { writeInteger(consoleSink, INT32_MIN, 5); }, "-2147483648"},
      {"real width 1", [] { writeReal(consoleSink, 2.0L / 3.0L, 1, 6); }, "0.666667"},
      {"real decimals", [] { writeReal(consoleSink, 5, 0, 8); }, "5.00000000"},
      {"real no decimals", [] { writeReal(consoleSink, -1.5L, 0, 0); }, "-2"},
      {"real padded", [] { writeReal(consoleSink, 1.25L, 8, 2); }, "    1.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal t;
    initConsole(t);
    c.write();
    EXPECT_EQ(t.row(1), padded(c.shown));
    // Blanks show as nothing: the cursor tells how many were written.
    EXPECT_EQ(t.shown.cursorColumn, c.shown.size() + 1);
    EXPECT_EQ(t.presents, 1);
  }
}

TEST_F(ConsoleTest, WritesUseTheCurrentColoursAndLineEndsMoveOn) {
  setForeground(yellow);
  setBackground(blue);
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
  EXPECT_EQ(t.shown.scrollCount, 1u);
  EXPECT_EQ(t.text(80, 24, 1), "x");
  EXPECT_EQ(t.shown.cursorColumn, 1);
  EXPECT_EQ(t.shown.cursorRow, 25);
}

TEST_F(ConsoleTest, FileSinkGetsTheSameBytes) {
  std::string path = ::testing::TempDir() + "console_sink.txt";
  auto file = std::make_unique<OutputTextFile>();
  ASSERT_EQ(createForWriting(*file, path), 0);
  writeInteger(*file, -5, 4);
  writeLineEnd(*file);
  writeReal(*file, 0.5L, 0, 1);
  writeChar(*file, 'x', 300);  // more blanks than are handed over at once
  writeText(*file, "\x84", 2);
  close(*file);
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes, "  -5\r\n0.5" + std::string(299, ' ') + "x \x84");
  EXPECT_EQ(t.presents, 0);
  std::remove(path.c_str());
}

// --- Keys and line input -----------------------------------------------------

TEST_F(ConsoleTest, ExtendedKeyGivesZeroThenItsScanCode) {
  typeScript(t, "a\0\x3B"sv);
  EXPECT_TRUE(keyPressed());
  EXPECT_EQ(readKey(), 'a');
  EXPECT_EQ(readKey(), 0);
  EXPECT_TRUE(t.keys.empty());
  EXPECT_TRUE(keyPressed());  // the scan code is still to come
  EXPECT_EQ(readKey(), keys::scan::f1.plain);
  EXPECT_FALSE(keyPressed());
}

TEST(ConsoleLine, Editing) {
  struct Case {
    const char* name;
    std::vector<std::string_view> earlier;  // lines typed before, each ended with Enter
    std::string_view script;
    std::string_view text;
    std::string_view echo;  // the row of the line as it stays on the screen
    uint8_t maxLength = 255;
  };
  const Case cases[] = {
      {"plain", {}, "abc\r", "abc", "abc"},
      {"enter on an empty line", {}, "\r", "", ""},
      {"backspace erases", {}, "abc\b\bd\r", "ad", "ad"},
      {"ctrl-s erases", {}, "ab\x13" "c\r", "ac", "ac"},
      {"backspace on an empty line", {}, "\b\bx\r", "x", "x"},
      {"esc clears the line", {}, "abc\x1b" "de\r", "de", "de"},
      {"ctrl-a clears the line", {}, "abc\x01xy\r", "xy", "xy"},
      {"extended keys add nothing, scan codes included", {}, "a\0Hb\0\x3B\r"sv, "ab", "ab"},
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
    EXPECT_TRUE(t.keys.empty()) << "the line ended before the script did";
    int row = static_cast<int>(c.earlier.size()) + 1;
    EXPECT_EQ(t.row(row), padded(c.echo));
    EXPECT_EQ(t.shown.cursorColumn, 1);
    EXPECT_EQ(t.shown.cursorRow, row + 1);
  }
}

TEST_F(ConsoleTest, LineHoldsAtMost126Characters) {
  t.type(std::string(130, 'x') + "\by\r");
  EXPECT_EQ(readLine(255), std::string(125, 'x') + "y");
  EXPECT_EQ(t.row(2), padded(std::string(45, 'x') + "y"));
  EXPECT_EQ(t.shown.cursorRow, 3);
}

TEST_F(ConsoleTest, LineEchoUsesTheCurrentColoursAndScrolls) {
  setForeground(yellow);
  setBackground(blue);
  moveCursor(1, 25);
  t.type("ab\b\r");
  EXPECT_EQ(readLine(255), "a");
  EXPECT_EQ(t.row(24), padded("a"));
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
    EXPECT_EQ(t.shown.cursorRow, 2);
  }
}

// --- Break key ---------------------------------------------------------------

TEST(ConsoleBreak, EndsWith255AfterShowingCaretC) {
  struct Case {
    const char* name;
    std::function<void(FakeTerminal&)> run;
    std::string_view before;  // row 1 before the ^C
  };
  const Case cases[] = {
      {"read by readKey", [](FakeTerminal& t) { t.typeBreak(); t.type("zz"); readKey(); }, ""},
      {"noted before readKey", [](FakeTerminal& t) { t.pressBreakNow(); t.type("zz"); readKey(); }, ""},
      {"noted during a pending scan code",
       [](FakeTerminal& t) {
         t.typeExtended(keys::scan::f1.plain);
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal t;
    initConsole(t);
    EXPECT_EQ(exitCodeOf([&] { c.run(t); }), 255);
    EXPECT_EQ(t.row(1), padded(std::string(c.before) + "^C"));
    EXPECT_EQ(t.shown.cursorColumn, 1);
    EXPECT_EQ(t.shown.cursorRow, 2);
    EXPECT_TRUE(t.keys.empty());
    EXPECT_EQ(t.discards, 1);
  }
}

TEST_F(ConsoleTest, KeyPressedReportsTheBreakKeyWithoutActing) {
  t.pressBreakNow();
  EXPECT_TRUE(keyPressed());
  EXPECT_EQ(t.discards, 0);
  EXPECT_EQ(exitCodeOf([] { readKey(); }), 255);
}

// --- Frames ------------------------------------------------------------------

// A terminal of 10 ms frames whose clock stands at 1000 until a test moves it.
class FramedConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
  EXPECT_EQ(t.holds, 2);
}

// Whatever the program does next, the user sees everything written before
// it waits, pauses or ends.
TEST(ConsoleFrames, EverythingIsShownBeforeEachWaitAndTheEnd) {
  struct Case {
    const char* name;
    std::function<void(FakeTerminal&)> action;
  };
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
         t.outputIsConsole = false;
         ::testing::internal::CaptureStdout();
         exitCodeOf([] { stopWithError(2); });
         ::testing::internal::GetCapturedStdout();
       }},
      {"the break key", [](FakeTerminal& t) { t.typeBreak(); readKey(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal t;
    t.frame = 10;
    t.now = 1000;
    initConsole(t);
    writeText(consoleSink, "shown ");
    writeText(consoleSink, "held");
    ASSERT_EQ(t.row(1), padded("shown "));
    const int flushes = t.flushes;
    exitCodeOf([&] { c.action(t); });
    EXPECT_EQ(t.row(1).substr(0, 10), "shown held");
    EXPECT_GT(t.flushes, flushes);
  }
}

// A terminal that writes every row as it leaves the screen (no frames) sees
// each of them, however many one write scrolls away.
class RowWritingTerminal : public FakeTerminal {
 public:
  void present(const Screen& screen) override {
    FakeTerminal::present(screen);
    renderLeavingRows(screen, written, lines);
  }
  LinesWritten written;
  std::string lines;
};

TEST(ConsoleFrames, ATerminalWithoutFramesSeesEveryRowThatLeaves) {
  RowWritingTerminal t;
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
    t.type("z");
    t.signalEnding(SIGTERM);
    EXPECT_EQ(exitCodeOf(c.run), 128 + SIGTERM);
    EXPECT_EQ(t.row(1).find("^C"), std::string::npos);
    EXPECT_EQ(t.discards, 0);
  }
}

// --- A standard stream that fails --------------------------------------------

// Without a terminal the screen is standard output: once it fails, the
// program ends with the failure report of its error, on standard error.
TEST(ConsoleFailure, FailedStreamEndsWithTheReportOnStandardError) {
  HOST_ONLY_CAPTURE();
  for (bool atTheEnd : {false, true}) {
    SCOPED_TRACE(atTheEnd ? "found at the normal end" : "found at a write");
    FakeTerminal t;
    initConsole(t);
    t.failure = 160;
    ::testing::internal::CaptureStderr();
    const int code = exitCodeOf([&] { atTheEnd ? exitProgram(0) : writeText(consoleSink, "lost"); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 160);
    EXPECT_TRUE(isReport(err, 160, capturedLineEnd));
  }
}

// --- End of the program ------------------------------------------------------

TEST_F(ConsoleTest, ExitLeavesTheScreenAsItIs) {
  writeText(consoleSink, "keep");
  int presents = t.presents;
  EXPECT_EQ(exitCodeOf([] { exitProgram(0); }), 0);
  EXPECT_EQ(exitCodeOf([] { exitProgram(3); }), 3);
  EXPECT_EQ(t.presents, presents);
  EXPECT_EQ(consoleScreen().cursorColumn, 5);
  EXPECT_EQ(t.row(1), padded("keep"));
}

struct ReportCase {
  int code;
  uintptr_t offset;
  std::string_view report;
};
const ReportCase reportCases[] = {
    {2, 0, "Runtime error 002 at 0000:0000."},
    {105, 0x12345, "Runtime error 105 at 0001:2345."},
    {162, 0xABCDEF, "Runtime error 162 at 00AB:CDEF."},
};

TEST(ConsoleFailure, ReportOnTheConsoleAtTheCursorInTheCurrentColours) {
  for (bool breakPending : {false, true}) {
    for (const ReportCase& c : reportCases) {
      SCOPED_TRACE(::testing::Message() << c.report << (breakPending ? " with the break key pending" : ""));
      FakeTerminal t;
      initConsole(t);
      setForeground(lightRed);
      moveCursor(5, 3);
      // The break key is disarmed at the end: it neither replaces the report
      // nor the exit code.
      if (breakPending) t.pressBreakNow();
      EXPECT_EQ(exitCodeOf([&] { stopWithErrorAt(c.code, inImage(c.offset)); }), c.code);
      EXPECT_EQ(t.text(5, 3, 31), c.report);
      EXPECT_EQ(t.attributeAt(5, 3), 0x0C);
      EXPECT_EQ(t.shown.cursorColumn, 1);
      EXPECT_EQ(t.shown.cursorRow, 4);
    }
  }
}

TEST(ConsoleFailure, ReportOnStandardOutputWhenItIsNotTheConsole) {
  HOST_ONLY_CAPTURE();
  for (const ReportCase& c : reportCases) {
    SCOPED_TRACE(c.report);
    FakeTerminal t;
    initConsole(t);
    t.outputIsConsole = false;
    ::testing::internal::CaptureStdout();
    int code = exitCodeOf([&] { stopWithErrorAt(c.code, inImage(c.offset)); });
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(out, std::string(c.report) + capturedLineEnd);
    EXPECT_EQ(t.presents, 0);
  }
}

TEST_F(ConsoleTest, StopWithErrorReportsItsCaller) {
  EXPECT_EQ(exitCodeOf([] { stopWithError(4); }), 4);
  const std::string row = t.row(1);
  EXPECT_TRUE(isReport(row.substr(0, 31), 4, ""));
}

}  // namespace
}  // namespace console
