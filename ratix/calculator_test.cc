#include "ratix/calculator.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "ratix/calc_state.h"
#include "ratix/screen_test_util.h"

namespace ratix {
namespace {

using namespace ratix::test_support;
using console::black;
using console::lightGrey;
using console::white;
using console::yellow;

// Typed text, or one scan key when scan is set.
struct Step {
  std::string_view text;
  uint8_t scan = 0;
};
const Step f1{"", scanF1};
const Step up{"", scanUp};

// One result panel as it stands when the program waits for the key.
struct PanelShown {
  std::string row10Field;  // the entry fields above it, columns 25 to 32
  std::string row12Field;
  std::string row14;  // columns 25 to 32
  std::string row16;
  std::string values;  // row 15 from column 35
};

struct Session {
  const char* name;
  std::vector<Step> steps;
  std::vector<PanelShown> panels;
  int messageRow;  // where "RATIX-Ende" stands during the closing pause
};

void PrintTo(const Session& s, std::ostream* os) { *os << s.name; }

class SessionTest : public ::testing::TestWithParam<Session> {};

TEST_P(SessionTest, Runs) {
  const Session& session = GetParam();
  SessionTerminal fake;
  for (const Step& step : session.steps) {
    if (step.scan)
      fake.typeExtended(step.scan);
    else
      fake.type(step.text);
  }

  const int code = console::test_support::exitCodeOf([&] { runCalculator(fake); });

  EXPECT_EQ(code, 0);
  EXPECT_TRUE(fake.keys.empty()) << "keys left unread";
  ASSERT_EQ(fake.panels.size(), session.panels.size());
  for (size_t i = 0; i < session.panels.size(); ++i) {
    SCOPED_TRACE("panel " + std::to_string(i + 1));
    const PanelShown& want = session.panels[i];
    const Screen& s = fake.panels[i];
    EXPECT_EQ(textAt(s, 25, 10, 8), want.row10Field);
    EXPECT_EQ(textAt(s, 25, 12, 8), want.row12Field);
    EXPECT_EQ(textAt(s, 25, 14, 8), want.row14);
    EXPECT_EQ(textAt(s, 25, 16, 8), want.row16);
    EXPECT_EQ(textAt(s, 35, 15, static_cast<int>(want.values.size())), want.values);
  }

  ASSERT_EQ(fake.sleeps, std::vector<uint16_t>{500});
  EXPECT_TRUE(shows(fake.atPause, 1, session.messageRow, "RATIX-Ende", on(yellow, black)));
  // Ends on a screen cleared white on black.
  for (int row = 1; row <= console::screenRows; ++row) {
    EXPECT_TRUE(rowBlank(fake.shown, row)) << "row " << row;
    EXPECT_EQ(cellAt(fake.shown, 1, row).attribute, on(white, black));
  }
  EXPECT_EQ(fake.shown.cursorColumn, 1);
  EXPECT_EQ(fake.shown.cursorRow, 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sessions, SessionTest,
    ::testing::Values(
        Session{"TypicalCycle",
                {{"1000\r400\r300\r500\r"}, {"\r"}, {"1\r1\r"}},
                {{"1000    ", "300     ", "       3", "      -1", " = -3.000000,  F = 0.000000 %"}},
                11},
        // Exchanged for the search, shown and taken over as entered: the
        // adopted screen has 5 over 2, whose inverse 2/5 gives 1/3.
        Session{"LargerNumeratorIsExchanged",
                {{"7\r0\r3\r0\r"}, f1, {"\r"}, {"1\r1\r"}},
                {{"7       ", "3       ", "       5", "       2", " = 2.500000,  F = -7.142857 %"},
                 {"       5", "       2", "       3", "       1", " = 3.000000,  F = -27.142857 %"}},
                11},
        Session{"EqualMagnitudesAreNotExchanged",
                {{"250\r0\r0\r250\r"}, {"\r"}, {"1\r1\r"}},
                {{"250     ", "0       ", "       1", "      -1", " = -1.000000,  F = 0.000000 %"}},
                11},
        // Deviations add up along the take-overs; Enter drops them.
        Session{"TakeOverChain",
                {{"3\r0\r7\r0\r"}, f1, f1, {"\r"}, {"3\r0\r7\r0\r"}, {" "}, {"1\r2\r3\r3\r"}},
                {{"3       ", "7       ", "       2", "       5", " = 0.400000,  F = -7.142857 %"},
                 {"       2", "       5", "       1", "       3", " = 0.333333,  F = -27.142857 %"},
                 {"       1", "       3", "       1", "       3", " = 0.333333,  F = -27.142857 %"},
                 {"3       ", "7       ", "       2", "       5", " = 0.400000,  F = -7.142857 %"}},
                13},
        // Both differences negative: each row its own sign, the value positive,
        // the same signs along the take-over.
        Session{"BothNegative",
                {{"0\r3\r0\r7\r"}, up, {"\r"}, {"\r\r"}},
                {{"0       ", "0       ", "      -2", "      -5", " = 0.400000,  F = -7.142857 %"},
                 {"      -2", "      -5", "      -1", "      -3", " = 0.333333,  F = -27.142857 %"}},
                11},
        Session{"InvalidNumeratorPairFirst", {{"500\r500\r"}}, {}, 11},
        Session{"InvalidDenominatorPairFirst", {{"1000\r400\r300\r300\r"}}, {}, 13}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The adopted screen keeps the measured fraction of the last fresh entry on
// rows 4 to 6 while the working terms go on changing.
TEST(CalculatorTest, AdoptedScreensKeepTheMeasuredFraction) {
  SessionTerminal fake;
  fake.type("0\r600\r900\r0\r");
  fake.typeExtended(scanF1);
  fake.typeExtended(scanF1);
  fake.type("\r\r\r");
  console::test_support::exitCodeOf([&] { runCalculator(fake); });
  ASSERT_EQ(fake.panels.size(), 3u);
  for (size_t i = 1; i < fake.panels.size(); ++i) {
    const Screen& s = fake.panels[i];
    EXPECT_TRUE(shows(s, 25, 4, "    -600", on(yellow, black)));
    EXPECT_TRUE(shows(s, 25, 5, "---------- = -0.66666667", on(yellow, black)));
    EXPECT_TRUE(shows(s, 25, 6, "     900", on(yellow, black)));
  }
  EXPECT_TRUE(shows(fake.panels[1], 25, 10, "      -2", on(black, lightGrey)));
  EXPECT_TRUE(shows(fake.panels[1], 25, 12, "       3", on(black, lightGrey)));
  EXPECT_TRUE(shows(fake.panels[2], 25, 10, "      -1", on(black, lightGrey)));
  EXPECT_TRUE(shows(fake.panels[2], 25, 12, "       2", on(black, lightGrey)));
}

}  // namespace
}  // namespace ratix
