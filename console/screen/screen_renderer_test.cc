#include "console/screen/screen_renderer.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "console/screen/screen.h"
#include "tests/support/model_terminal.h"
#include "tests/support/screen_writing.h"

namespace console {
namespace {

using test_support::ModelTerminal;
using test_support::showsScreen;
using test_support::writeAt;

struct RenderFixture : ::testing::Test {
  Screen screen;
  TerminalView view;
  std::string out;

  void SetUp() override { forgetView(view); }
  std::string render() {
    out.clear();
    renderScreen(screen, view, out);
    return out;
  }
};

TEST_F(RenderFixture, SecondPresentSendsOnlyTheChangedCells) {
  render();
  cellAt(screen, 10, 5).character = 'Q';
  EXPECT_EQ(render(), "\x1b[?25l\x1b[5;10HQ\x1b[1H\x1b[?25h");

  // Neighbours go out in one run, the colour set once.
  for (int c = 20; c <= 22; ++c) cellAt(screen, c, 7) = {static_cast<uint8_t>('A' + c - 20), 0x1E};
  EXPECT_EQ(render(), "\x1b[?25l\x1b[7;20H\x1b[0;93;44mABC\x1b[1H\x1b[?25h");
  EXPECT_EQ(render(), "") << "nothing changed, nothing sent";
}

TEST_F(RenderFixture, NothingChangedSendsNothing) {
  writeAt(screen, 1, 1, "hello");
  render();
  EXPECT_EQ(render(), "");
  screen.cursorColumn = 40;
  EXPECT_EQ(render(), "\x1b[40G") << "only the cursor moves";
}

TEST_F(RenderFixture, EveryByteShowsAsItsGlyphInUtf8) {
  for (int b = 0; b < 256; ++b) cellAt(screen, 1 + b % 64, 1 + b / 64).character = static_cast<uint8_t>(b);
  ModelTerminal m(80, 25, true);
  m.feed(render());
  EXPECT_TRUE(showsScreen(m, screen, view));
  // A few by their bytes, independent of any table.
  struct {
    uint8_t byte;
    const char* utf8;
  } const samples[] = {{0x84, "\xc3\xa4"},
                       {0x9A, "\xc3\x9c"},
                       {0xC9, "\xe2\x95\x94"},
                       {0x01, "\xe2\x98\xba"},
                       {0x7F, "\xe2\x8c\x82"},
                       {0xDB, "\xe2\x96\x88"},
                       {0x00, " "}};
  for (const auto& sample : samples) {
    Screen one;
    TerminalView v;
    forgetView(v);
    cellAt(one, 1, 1).character = sample.byte;
    std::string bytes;
    renderScreen(one, v, bytes);
    EXPECT_NE(bytes.find(std::string("\x1b[2J") + (sample.byte == 0 ? "" : sample.utf8)), std::string::npos)
        << "byte " << int(sample.byte);
  }
}

struct ColourCase {
  uint8_t attribute;
  bool coloursChosen;
  bool trueColour;
  const char* sgr;
};

TEST_F(RenderFixture, ColoursAsAnsiOrTrueColour) {
  const ColourCase cases[] = {
      {0x1E, true, false, "\x1b[0;93;44m"},    // yellow on blue
      {0x07, true, false, "\x1b[0;37;40m"},    // light grey on black, chosen
      {0x07, false, false, "\x1b[0m"},         // the starting colours: the terminal's own
      {0x17, false, false, "\x1b[0;37;44m"},   // only exactly light grey on black is default
      {0x8C, true, false, "\x1b[0;91;40;5m"},  // blinking light red
      {0x46, true, false, "\x1b[0;33;41m"},    // brown on red
      {0x78, true, false, "\x1b[0;90;47m"},    // dark grey on light grey
      {0x1E, true, true, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
      {0x06, true, true, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},  // brown is not dark yellow
      {0x07, false, true, "\x1b[0m"},
  };
  for (const ColourCase& c : cases) {
    Screen s;
    s.coloursChosen = c.coloursChosen;
    for (auto& row : s.rows)
      for (Cell& cell : row) cell.attribute = c.attribute;
    cellAt(s, 3, 3).character = 'X';
    TerminalView v;
    forgetView(v);
    v.trueColour = c.trueColour;
    std::string bytes;
    renderScreen(s, v, bytes);
    EXPECT_NE(bytes.find(c.sgr), std::string::npos) << "attribute " << int(c.attribute) << " gave " << bytes;
    ModelTerminal m(80, 25, true);
    m.feed(bytes);
    EXPECT_TRUE(showsScreen(m, s, v));
  }
}

TEST_F(RenderFixture, BellsAreRungOnceEach) {
  render();
  screen.bellCount += 2;
  render();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\x07'), 2);
  EXPECT_EQ(render(), "");
}

// Rows that differ in every character from their neighbours, so that a row
// shown one row off costs the whole row.
void fillNumberedRows(Screen& s) {
  for (int r = 1; r <= screenRows; ++r) writeAt(s, 1, r, std::string(40, static_cast<char>('A' + r - 1)));
}

// Scrolling: the terminal's own scroll moves what is there; only the new rows go out.
struct ScrollCase {
  int columns, rows;
  bool usesRegion;
};
// By its fields: the default prints the record's bytes, padding included,
// which would name the test anew in every build.
void PrintTo(const ScrollCase& c, std::ostream* out) { *out << c.columns << "x" << c.rows; }

class Scrolling : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(Scrolling, ShiftsInsteadOfResending) {
  const ScrollCase& c = GetParam();
  Screen s;
  TerminalView v;
  v.columns = c.columns;
  v.rows = c.rows;
  forgetView(v);
  ModelTerminal m(c.columns, c.rows, true);
  s.coloursChosen = true;
  fillNumberedRows(s);
  std::string bytes;
  renderScreen(s, v, bytes);
  m.feed(bytes);
  ASSERT_TRUE(showsScreen(m, s, v));

  s.textAttribute = 0x1F;  // the new rows in another colour
  writeAt(s, 1, 25, "\r\n\r\nlast");
  bytes.clear();
  renderScreen(s, v, bytes);
  m.feed(bytes);
  EXPECT_TRUE(showsScreen(m, s, v));
  EXPECT_EQ(bytes.find("JJJ"), std::string::npos) << "a row that only moved was sent again";
  EXPECT_LT(bytes.size(), 100u);
  EXPECT_NE(bytes.find("last"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[1;25r") != std::string::npos, c.usesRegion);
  if (c.usesRegion) {
    EXPECT_NE(bytes.find("\x1b[r"), std::string::npos) << "region reset";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Scrolling,
                         ::testing::Values(ScrollCase{80, 25, false}, ScrollCase{120, 40, true},
                                           ScrollCase{80, 24, false}, ScrollCase{60, 25, false}),
                         [](const ::testing::TestParamInfo<ScrollCase>& info) {
                           return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
                         });

TEST_F(RenderFixture, TallerTerminalKeepsItsRowsBelowTheScreen) {
  view.rows = 30;
  ModelTerminal m(80, 30, true);
  render();
  m.feed(out);
  m.feed("\x1b[27;1Hbelow");  // what the user had below the screen
  m.wroteOutsideScreen = false;
  view.cursorRow = view.cursorColumn = 0;
  fillNumberedRows(screen);
  m.feed(render());
  writeAt(screen, 1, 25, "\r\n\r\n\r\n");
  m.feed(render());
  EXPECT_TRUE(showsScreen(m, screen, view));
  EXPECT_EQ(m.at(1, 27).glyph, U'b');
}

TEST(WindowTop, LeastMovementThatKeepsTheCursorRow) {
  struct {
    int rows, previousTop, cursorRow, top;
    // clang-format off
  } const cases[] = {
      {24, 1, 25, 2}, {24, 2, 1, 1}, {24, 2, 10, 2}, {24, 1, 24, 1}, {10, 1, 25, 16},
      {10, 16, 12, 12}, {10, 12, 21, 12}, {10, 12, 22, 13}, {30, 1, 25, 1}, {25, 1, 25, 1},
  };
  // clang-format on
  for (const auto& c : cases)
    EXPECT_EQ(windowTopFor(c.rows, c.previousTop, c.cursorRow), c.top)
        << c.rows << " rows, top " << c.previousTop << ", cursor row " << c.cursorRow;
}

TEST_F(RenderFixture, SmallerTerminalFollowsTheCursor) {
  view.rows = 24;
  ModelTerminal m(80, 24, true);
  fillNumberedRows(screen);  // leaves the cursor on row 25
  m.feed(render());
  EXPECT_EQ(view.windowTop, 2);
  EXPECT_TRUE(showsScreen(m, screen, view));

  screen.cursorRow = 1;
  m.feed(render());
  EXPECT_EQ(view.windowTop, 1);
  EXPECT_TRUE(showsScreen(m, screen, view));
  EXPECT_LT(out.size(), 100u) << "moving the window by one row resent the rest";
}

// Whatever happens to the screen between presents, the terminal ends up
// showing it: random writes, colours, cursor moves, clears and scrolls, on
// terminals of several sizes, with and without back colour erase.
// The end on a screen of blanks: on black it is the terminal's own cleared
// screen, every row of a taller terminal too, erased line by line (no erase
// of the screen, which some terminals keep in their scrollback); in any other
// look, or with a character left, it stays as it is.
TEST(BlankAtTheEnd, OnBlackBecomesTheTerminalsOwnColours) {
  const struct {
    const char* name;
    uint8_t attribute;
    char leftOver;  // at column 40, row 12; blank: none
    bool becomesDefault;
  } cases[] = {{"light grey on black", 0x07, ' ', true},
               {"white on black, blinking", 0x8F, ' ', true},
               {"on blue", 0x17, ' ', false},
               {"a character left", 0x07, '.', false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    s.coloursChosen = true;
    s.textAttribute = c.attribute;
    clearCells(s);
    cellAt(s, 40, 12).character = static_cast<uint8_t>(c.leftOver);
    s.cursorColumn = 3;
    s.cursorRow = 2;
    TerminalView v;
    v.rows = 43;
    forgetView(v);
    ModelTerminal m(80, 43, true);
    std::string bytes;
    renderScreen(s, v, bytes);
    m.feed(bytes);
    bytes.clear();
    EXPECT_EQ(renderBlankAsDefault(s, v, bytes), c.becomesDefault);
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
    m.feed(bytes);
    for (int row = 1; row <= 43; ++row) {
      EXPECT_EQ(m.at(80, row).bg == 49, c.becomesDefault) << "row " << row;
    }
    if (!c.becomesDefault) {
      EXPECT_EQ(bytes, "");
    }
    EXPECT_EQ(m.cursorRow, 2);
    EXPECT_EQ(m.cursorColumn, 3);
    EXPECT_TRUE(m.cursorVisible);
  }
}

struct Geometry {
  int columns, rows;
  bool backColourErase, trueColour;
};

std::ostream& operator<<(std::ostream& os, const Geometry& g) {
  return os << g.columns << "x" << g.rows << (g.backColourErase ? " bce" : "") << (g.trueColour ? " truecolour" : "");
}

class RenderAgreement : public ::testing::TestWithParam<Geometry> {};

void changeScreen(Screen& s, std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  switch (pick(10)) {
    case 0:
    case 1:
    case 2:
    case 3: {
      int n = 1 + pick(120);
      for (int i = 0; i < n; ++i) {
        int k = pick(20);
        uint8_t b = k == 0   ? '\n'
                    : k == 1 ? '\r'
                    : k == 2 ? 8
                    : k == 3 ? 7
                    : k < 8  ? static_cast<uint8_t>(pick(256))
                             : static_cast<uint8_t>(' ' + pick(95));
        putCharacter(s, b);
      }
      break;
    }
    case 4:
    case 5:
      s.cursorColumn = static_cast<uint8_t>(1 + pick(screenColumns));
      s.cursorRow = static_cast<uint8_t>(1 + pick(screenRows));
      break;
    case 6:
      s.textAttribute = static_cast<uint8_t>(pick(256));
      if (pick(3) == 0) s.coloursChosen = true;
      break;
    case 7:
      if (pick(3) == 0) clearCells(s);
      break;
    default: {
      s.cursorRow = screenRows;
      int n = pick(4) == 0 ? 20 + pick(20) : 1 + pick(3);
      for (int i = 0; i < n; ++i) {
        for (int k = pick(30); k > 0; --k) putCharacter(s, static_cast<uint8_t>('a' + pick(26)));
        putCharacter(s, '\r');
        putCharacter(s, '\n');
      }
    }
  }
}

TEST_P(RenderAgreement, TerminalShowsTheScreenAfterEveryPresent) {
  const Geometry& g = GetParam();
  for (unsigned seed = 1; seed <= 25; ++seed) {
    std::mt19937 rng(seed);
    Screen s;
    TerminalView v;
    v.columns = g.columns;
    v.rows = g.rows;
    v.backColourErase = g.backColourErase;
    v.trueColour = g.trueColour;
    forgetView(v);
    ModelTerminal m(g.columns, g.rows, g.backColourErase);
    for (int step = 0; step < 120; ++step) {
      for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) changeScreen(s, rng);
      std::string bytes;
      renderScreen(s, v, bytes);
      m.feed(bytes);
      ASSERT_TRUE(showsScreen(m, s, v)) << "seed " << seed << ", step " << step;
      if (step % 40 == 39) {
        forgetView(v);  // as after a resize or a return from a suspend
        m.feed("\x1b[0;95;42m");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RenderAgreement,
                         ::testing::Values(Geometry{80, 25, true, false}, Geometry{80, 25, false, true},
                                           Geometry{132, 43, true, false}, Geometry{132, 43, false, false},
                                           Geometry{80, 24, true, false}, Geometry{80, 24, false, false},
                                           Geometry{50, 10, true, true}, Geometry{40, 30, false, false}));

}  // namespace
}  // namespace console
