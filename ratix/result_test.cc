/*
 * Runs showResult on a fake terminal and checks what it draws and what it leaves in CalcState.
 * Each test sets the signed differences and queues one key before the call, because showResult
 * reads a key before it returns. One parameterized suite varies the signs and terms and looks at
 * the panel; the other varies the key and looks at adopted and accumulatedDeviation.
 */
#include "ratix/result.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "ratix/calc_state.h"
#include "ratix/screen_test_util.h"

namespace ratix {
namespace {

using namespace ratix::test_support;
using console::black;
using console::green;
using console::lightCyan;
using console::white;

// Percent, relative to the approximation: (2/5 - 3/7) / (2/5) = -1/14, or -50/7 %. Without
// Extended the division would be an integer one and give -7.
const Extended threeOverSevenDeviation = Extended(-50) / 7;  // 3/7 approximated by 2/5

class ResultTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each case, so the console must be pointed at the new fake each
  // time.
  void SetUp() override { console::initConsole(fake); }
  const Screen& screen() const { return fake.shown; }

  FakeTerminal fake;
  CalcState state;
};

struct Panel {
  const char* name;
  // Only the signs show in the terms: -3 with numerator 2 gives -2.
  int32_t signedNumeratorDiff, signedDenominatorDiff;
  int32_t numerator, denominator;  // the terms handed to the panel
  const char* row14;               // columns 25 to 32
  const char* row16;
  const char* values;  // row 15 from column 35
};

// gtest finds this by argument lookup and names the case in its messages instead of dumping bytes.
void PrintTo(const Panel& c, std::ostream* os) { *os << c.name; }

class PanelTest : public ResultTest, public ::testing::WithParamInterface<Panel> {};

TEST_P(PanelTest, ShowsTermsWithTheirOwnSignsAndTheValue) {
  const Panel& p = GetParam();
  state.signedNumeratorDiff = p.signedNumeratorDiff;
  state.signedDenominatorDiff = p.signedDenominatorDiff;
  fake.type("\r");
  showResult(state, p.numerator, p.denominator, threeOverSevenDeviation);

  const uint8_t cyan = on(lightCyan, black);
  EXPECT_TRUE(shows(screen(), 25, 14, p.row14, cyan));
  EXPECT_TRUE(shows(screen(), 25, 15, "----------", cyan));
  EXPECT_TRUE(shows(screen(), 25, 16, p.row16, cyan));
  EXPECT_TRUE(shows(screen(), 35, 15, p.values, on(white, black)));
  // Columns 35 to 80 hold nothing after the values; shows alone would miss trailing characters.
  EXPECT_EQ(textAt(screen(), 35, 15, 46).find_last_not_of(' '), std::string(p.values).size() - 1);
  EXPECT_TRUE(shows(screen(), 50, 20, takeOverPrompt, on(green, black)));
  // The prompt's 30 characters fill columns 50 to 79.
  EXPECT_EQ(screen().cursorColumn, 80);
  EXPECT_EQ(screen().cursorRow, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Signs, PanelTest,
    ::testing::Values(
        Panel{"ThreeOverSeven", 3, 7, 2, 5, "       2", "       5", " = 0.400000,  F = -7.142857 %"},
        Panel{"MinusThreeOverSeven", -3, 7, 2, 5, "      -2", "       5", " = -0.400000,  F = -7.142857 %"},
        Panel{"ThreeOverMinusSeven", 3, -7, 2, 5, "       2", "      -5", " = -0.400000,  F = -7.142857 %"},
        Panel{"MinusThreeOverMinusSeven", -3, -7, 2, 5, "      -2", "      -5", " = 0.400000,  F = -7.142857 %"},
        // Exchanged for the search: the deviation is that of the inverted fraction.
        Panel{"SevenOverThree", 7, 3, 5, 2, "       5", "       2", " = 2.500000,  F = -7.142857 %"},
        // Wider than 8 columns: the term takes what it needs.
        Panel{"TenDigitTerm", -2147483000, 1, 2147483000, 1, "-2147483000", "       1",
              " = -2147483000.000000,  F = -7.142857 %"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TakeOverKey {
  const char* name;
  // A scan key has character 0, and readKey hands it out in two calls: 0, then the scan code.
  console::Key key;
  bool adopted;
};

void PrintTo(const TakeOverKey& c, std::ostream* os) { *os << c.name; }

class TakeOverKeyTest : public ResultTest, public ::testing::WithParamInterface<TakeOverKey> {};

// Panel of 2/5 as the approximation 1/3 after 3/7 was taken over.
TEST_P(TakeOverKeyTest, DecidesAdoptionAndAccumulatedDeviation) {
  const TakeOverKey& k = GetParam();
  state.signedNumeratorDiff = 3;
  state.signedDenominatorDiff = 7;
  state.accumulatedDeviation = threeOverSevenDeviation;
  fake.keys.push_back({false, k.key});
  // F is -20 - 7.142857 = -27.142857, drawn before the key is read and so the same for each key.
  showResult(state, 1, 3, -20.0L);

  EXPECT_TRUE(shows(screen(), 35, 15, " = 0.333333,  F = -27.142857 %", on(white, black)));
  EXPECT_EQ(state.adopted, k.adopted);
  // F is kept at full precision, not as shown.
  EXPECT_EQ(state.accumulatedDeviation, k.adopted ? -20.0L + threeOverSevenDeviation : 0.0L);
  EXPECT_TRUE(fake.keys.empty());
  // Without showResult's second readKey, the scan code would be taken as the next key typed.
  EXPECT_FALSE(console::keyPressed()) << "the scan code of the scan key is left waiting";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, TakeOverKeyTest,
    ::testing::Values(TakeOverKey{"F1", {0, scanF1}, true}, TakeOverKey{"CursorUp", {0, scanUp}, true},
                      TakeOverKey{"AltX", {0, scanAltX}, true}, TakeOverKey{"Enter", {13, 0}, false},
                      TakeOverKey{"Esc", {27, 0}, false}, TakeOverKey{"Blank", {' ', 0}, false},
                      TakeOverKey{"Digit", {'1', 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace ratix
